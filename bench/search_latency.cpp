// Search latency as a user typing into the search box sees it: every query
// of a fixed list is entered one keystroke at a time, and each prefix is
// searched as the box would (Database::search, limit 250).
//
//   search_latency INDEX_PATH WORD_IN_EVERY_PATH [RUNS]
//
// The floor of each keystroke is the same match expression without the
// ranking (FTS5 MATCH, LIMIT 250, no ORDER BY rank) on the same connection,
// timed right after it: what the prefix indexes cost before bm25 scores
// every matching row.
//
// Each run types the whole list once; the percentiles printed are the
// median over the runs of each run's percentile. Output: one tab-separated
// line per query class
//   class keys p50 p95 p99 max floor_p50 floor_p95 hits matches
// with times in milliseconds, `hits` the rows the last keystroke of each
// query returned (summed over the class) and `matches` all rows its
// expression matches. Classes ending in "3+" hold only the keystrokes where
// the word being typed has at least three characters.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/match_expression.h"
#include "percentile.h"

namespace {

constexpr int kUiLimit = 250;

struct QueryClass {
  std::string label;
  std::vector<std::string> queries;
};

struct Samples {
  std::vector<double> ranked;
  std::vector<double> floor;
};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The unranked query: the same expression, the same join and limit.
class FloorQuery {
 public:
  explicit FloorQuery(sqlite3* db) {
    sqlite3_prepare_v2(db,
                       "SELECT f.id, f.path, f.name, f.ext, f.kind, f.size, f.modified FROM fts JOIN files f "
                       "ON f.id = fts.rowid WHERE fts MATCH ? LIMIT ?",
                       -1, &select_, nullptr);
    sqlite3_prepare_v2(db, "SELECT count(*) FROM fts WHERE fts MATCH ?", -1, &count_, nullptr);
  }
  ~FloorQuery() {
    sqlite3_finalize(select_);
    sqlite3_finalize(count_);
  }
  FloorQuery(const FloorQuery&) = delete;
  FloorQuery& operator=(const FloorQuery&) = delete;

  bool ok() const { return select_ && count_; }

  // Rows of the unranked query, with its text copied out as search() does.
  size_t run(const std::string& query) {
    const std::string expression = buildMatchExpression(query);
    if (expression.empty()) return 0;
    sqlite3_bind_text(select_, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(select_, 2, kUiLimit);
    size_t rows = 0;
    std::string sink;
    while (sqlite3_step(select_) == SQLITE_ROW) {
      for (int column : {1, 2, 3, 4}) {
        const unsigned char* text = sqlite3_column_text(select_, column);
        if (text) sink.assign(reinterpret_cast<const char*>(text));
      }
      ++rows;
    }
    sqlite3_reset(select_);
    return rows;
  }

  int64_t matches(const std::string& query) {
    const std::string expression = buildMatchExpression(query);
    if (expression.empty()) return 0;
    sqlite3_bind_text(count_, 1, expression.c_str(), -1, SQLITE_TRANSIENT);
    const int64_t n = sqlite3_step(count_) == SQLITE_ROW ? sqlite3_column_int64(count_, 0) : -1;
    sqlite3_reset(count_);
    return n;
  }

 private:
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* count_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: search_latency INDEX_PATH WORD_IN_EVERY_PATH [RUNS]\n");
    return 64;
  }
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
  Database db;
  if (!db.open(argv[1])) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 5;
  }
  FloorQuery floor(db.readerHandle());
  if (!floor.ok()) {
    std::fprintf(stderr, "cannot prepare the floor query on %s\n", argv[1]);
    return 5;
  }
  const std::string everywhere = argv[2];
  const std::vector<QueryClass> classes = {
      {"one letter", {"r", "b", "n", "x"}},
      {"two letters", {"re", "bu", "no", "ph"}},
      {"three letters", {"rep", "bud", "not", "pho"}},
      {"whole word", {"report", "budget", "holiday", "invoice", "thesis"}},
      {"two words", {"report budget", "holiday photo", "tax invoice"}},
      {"word in every path", {everywhere}},
      {"no match", {"zzqxjv", "qqqqqq"}},
  };

  // Per class: the percentiles of each run, and the class of 3+ keystrokes.
  struct Stats {
    std::vector<double> p50, p95, p99, max, floorP50, floorP95;
    size_t keys = 0;
    size_t hits = 0;
    int64_t matches = 0;
  };
  std::vector<std::string> order;
  std::map<std::string, Stats> stats;
  auto note = [&](const std::string& label, const Samples& s) {
    if (s.ranked.empty()) return;
    if (!stats.count(label)) order.push_back(label);
    Stats& st = stats[label];
    st.keys = s.ranked.size();
    st.p50.push_back(percentile(s.ranked, 0.50));
    st.p95.push_back(percentile(s.ranked, 0.95));
    st.p99.push_back(percentile(s.ranked, 0.99));
    st.max.push_back(percentile(s.ranked, 1.0));
    st.floorP50.push_back(percentile(s.floor, 0.50));
    st.floorP95.push_back(percentile(s.floor, 0.95));
  };

  // One untimed pass warms the page cache, as a user's first keystrokes do.
  for (const QueryClass& c : classes) {
    for (const std::string& query : c.queries) db.search(query, kUiLimit);
  }

  for (int run = 0; run < runs; ++run) {
    Samples all3;  // every 3+ keystroke of the classes that count for the target
    for (const QueryClass& c : classes) {
      Samples samples;
      Samples from3;
      size_t hits = 0;
      for (const std::string& query : c.queries) {
        for (size_t n = 1; n <= query.size(); ++n) {
          const std::string prefix = query.substr(0, n);
          auto start = std::chrono::steady_clock::now();
          const std::vector<SearchHit> result = db.search(prefix, kUiLimit);
          const double ms = millisecondsSince(start);
          start = std::chrono::steady_clock::now();
          floor.run(prefix);
          const double floorMs = millisecondsSince(start);
          samples.ranked.push_back(ms);
          samples.floor.push_back(floorMs);
          const size_t lastSpace = prefix.find_last_of(' ');
          const size_t wordLength = lastSpace == std::string::npos ? prefix.size() : prefix.size() - lastSpace - 1;
          if (wordLength >= 3) {
            from3.ranked.push_back(ms);
            from3.floor.push_back(floorMs);
            if (c.label != "word in every path") {
              all3.ranked.push_back(ms);
              all3.floor.push_back(floorMs);
            }
          }
          if (n == query.size()) hits += result.size();
        }
      }
      note(c.label, samples);
      stats[c.label].hits = hits;
      if (!from3.ranked.empty() && from3.ranked.size() != samples.ranked.size()) note(c.label + " 3+", from3);
    }
    note("all 3+ (target)", all3);
  }
  for (const QueryClass& c : classes) {
    int64_t matches = 0;
    for (const std::string& query : c.queries) matches += floor.matches(query);
    stats[c.label].matches = matches;
  }

  for (const std::string& label : order) {
    const Stats& st = stats[label];
    std::printf("%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%zu\t%lld\n", label.c_str(), st.keys, median(st.p50),
                median(st.p95), median(st.p99), median(st.max), median(st.floorP50), median(st.floorP95), st.hits,
                static_cast<long long>(st.matches));
  }
  db.close();
  return 0;
}
