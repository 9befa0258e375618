// Search as you type through the in-memory name index, keystroke by
// keystroke, as the desktop program's search threads answer it: the first
// results (names and paths from the name index, rows read from `files`) and
// the complete results (with the text searched by FTS5 where the index
// holds text). Also how long the name index takes to be ready.
//
//   keystroke_latency INDEX_PATH WORD_IN_EVERY_PATH [RUNS]
//
// The index file is only read: the name index is built in memory (or loaded
// from the stored copy when there is one), never written back.
//
// Output, tab-separated, times in milliseconds:
//   ready  LOAD_MS  BUILD_MS  FILES  MEMORY_BYTES  FACT_BYTES  HAS_TEXT
//     LOAD_MS: the stored copy loaded and caught up (-1 without one);
//     BUILD_MS: the index built from `files`
//   CLASS  KEYS  FIRST_P50  FIRST_P95  FIRST_P99  FIRST_MAX  ALL_P50  ALL_P95  ALL_P99  ALL_MAX  HITS
//     FIRST: to the first results; ALL: to the complete results (the same
//     as FIRST for an index without text). Percentiles are the median over
//     the runs of each run's percentile. Classes ending in "3+" hold only
//     the keystrokes whose current word has at least three characters.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/fts_tokenizer.h"
#include "index/name_index_sync.h"
#include "index/search_engine.h"
#include "percentile.h"

namespace {

constexpr int kUiLimit = 250;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

struct QueryClass {
  std::string label;
  std::vector<std::string> queries;
};

struct Samples {
  std::vector<double> first, all;
};

struct Stats {
  std::vector<double> f50, f95, f99, fmax, a50, a95, a99, amax;
  size_t keys = 0;
  size_t hits = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: keystroke_latency INDEX_PATH WORD_IN_EVERY_PATH [RUNS]\n");
    return 64;
  }
  const int runs = argc == 4 ? std::max(1, std::atoi(argv[3])) : 3;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 5;
  }
  sqlite3_exec(db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
  FtsTokenizer tokenizer;

  // Ready: the stored copy, else a build from `files`.
  SyncedNameIndex names;
  auto start = Clock::now();
  const bool loaded =
      loadNameSnapshot(db, names) && catchUpNameIndex(db, tokenizer, names) == CatchUpResult::kCurrent;
  const double loadMs = loaded ? msSince(start) : -1;
  start = Clock::now();
  SyncedNameIndex built;
  if (!buildNameIndex(db, tokenizer, built)) {
    std::fprintf(stderr, "cannot build the name index of %s\n", argv[1]);
    return 5;
  }
  const double buildMs = msSince(start);
  if (!loaded) names = std::move(built);
  std::printf("ready\t%.1f\t%.1f\t%zu\t%zu\t%zu\t%d\n", loadMs, buildMs, names.index.fileCount(),
              names.index.memoryBytes(), names.index.factBytes(), names.index.hasText() ? 1 : 0);

  const std::string everywhere = argv[2];
  const std::vector<QueryClass> classes = {
      {"one letter", {"r", "b", "n", "x"}},
      {"two letters", {"re", "bu", "no", "ph"}},
      {"three letters", {"rep", "bud", "not", "pho"}},
      {"whole word", {"report", "budget", "holiday", "invoice", "thesis", "license", "kernel"}},
      {"two words", {"report budget", "holiday photo", "tax invoice", "gnu license"}},
      {"word in every path", {everywhere}},
      {"no match", {"zzqxjv", "qqqqqq"}},
  };

  std::vector<std::string> order;
  std::map<std::string, Stats> stats;
  const auto note = [&](const std::string& label, const Samples& s) {
    if (s.first.empty()) return;
    if (!stats.count(label)) order.push_back(label);
    Stats& st = stats[label];
    st.keys = s.first.size();
    st.f50.push_back(percentile(s.first, 0.50));
    st.f95.push_back(percentile(s.first, 0.95));
    st.f99.push_back(percentile(s.first, 0.99));
    st.fmax.push_back(percentile(s.first, 1.0));
    st.a50.push_back(percentile(s.all, 0.50));
    st.a95.push_back(percentile(s.all, 0.95));
    st.a99.push_back(percentile(s.all, 0.99));
    st.amax.push_back(percentile(s.all, 1.0));
  };

  SearchOptions options;
  options.limit = kUiLimit;
  const auto search = [&](const std::string& query, double& firstMs, double& allMs, size_t& hits) {
    const auto begin = Clock::now();
    bool unsupported = false;
    SearchAnswer answer = searchNames(db, names, tokenizer, query, options, unsupported);
    if (unsupported) answer = fts5Search(db, query, options);
    firstMs = msSince(begin);
    if (!answer.complete) answer = searchWithText(db, query, options, answer);
    allMs = msSince(begin);
    hits = answer.hits.size();
  };

  // One untimed pass warms the page cache, as a user's first keystrokes do.
  for (const QueryClass& c : classes) {
    for (const std::string& query : c.queries) {
      double a = 0, b = 0;
      size_t h = 0;
      search(query, a, b, h);
    }
  }
  for (int run = 0; run < runs; ++run) {
    Samples all3;
    for (const QueryClass& c : classes) {
      Samples samples, from3;
      size_t hits = 0;
      for (const std::string& query : c.queries) {
        for (size_t n = 1; n <= query.size(); ++n) {
          const std::string prefix = query.substr(0, n);
          double firstMs = 0, allMs = 0;
          size_t h = 0;
          search(prefix, firstMs, allMs, h);
          samples.first.push_back(firstMs);
          samples.all.push_back(allMs);
          const size_t space = prefix.find_last_of(' ');
          const size_t wordLength = space == std::string::npos ? prefix.size() : prefix.size() - space - 1;
          if (wordLength >= 3) {
            from3.first.push_back(firstMs);
            from3.all.push_back(allMs);
            all3.first.push_back(firstMs);
            all3.all.push_back(allMs);
          }
          if (n == query.size()) hits += h;
        }
      }
      note(c.label, samples);
      stats[c.label].hits = hits;
      if (!from3.first.empty() && from3.first.size() != samples.first.size()) note(c.label + " 3+", from3);
    }
    note("all 3+", all3);
  }
  for (const std::string& label : order) {
    const Stats& st = stats[label];
    std::printf("%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%zu\n", label.c_str(), st.keys, median(st.f50),
                median(st.f95), median(st.f99), median(st.fmax), median(st.a50), median(st.a95), median(st.a99),
                median(st.amax), st.hits);
  }
  sqlite3_close(db);
  return 0;
}
