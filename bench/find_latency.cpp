// Filtered and sorted searches, and snippets.
//
//   find_latency NAMES_INDEX WORD_IN_EVERY_PATH RUNS [TEXT_INDEX]
//
// 1. On NAMES_INDEX (the 1,000,000-file names-only index), every query of
//    search_latency's list typed one keystroke at a time, searched as the
//    search box and the tool search (the in-memory name index, and FTS5
//    alone as when that index is not ready), four ways: unfiltered (the
//    floor), with a kind filter (pdf), with a date filter (the newer half
//    of the files) and sorted by name. Output, one line per way and path:
//      search  WAY  PATH  KEYS  P50  P95  P99  MAX  RATIO_P50  RATIO_P95
//    over the keystrokes whose word has 3 or more letters (the ones the
//    latency target counts), milliseconds, medians over the runs; RATIO is
//    to the unfiltered search of the same path in the same run.
//    Also the time it took to create the index on name when the index
//    file had none (an index made before it existed):
//      name_index_creation  SECONDS
// 2. On TEXT_INDEX (an index with text), for each of a few words: the
//    search (250 hits, FTS5's order) and the snippets of its hits as the
//    desktop program makes them (stored text read, window around the first
//    match), for all 250 hits and for the first 20 (a screenful):
//      snippets  WORD  HITS  SEARCH_MS  ALL_MS  SCREEN_MS  TEXT_KB_READ (only as far as each snippet needs)
//    medians over the runs.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "index/database.h"
#include "index/fts_tokenizer.h"
#include "index/match_spans.h"
#include "index/name_index_sync.h"
#include "index/search_engine.h"
#include "index/snippet.h"
#include "percentile.h"

namespace {

constexpr int kUiLimit = 250;
constexpr size_t kScreenRows = 20;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool hasIndexOnName(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  bool found = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE name = 'idx_files_name'", -1, &stmt, nullptr) ==
      SQLITE_OK) {
    found = sqlite3_step(stmt) == SQLITE_ROW;
  }
  sqlite3_finalize(stmt);
  return found;
}

int64_t medianModified(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = 0;
  if (sqlite3_prepare_v2(db, "SELECT modified FROM files ORDER BY modified LIMIT 1 OFFSET (SELECT count(*) / 2 FROM files)",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return value;
}

struct Way {
  std::string label;
  SearchOptions options;
};

// The keystrokes typed: every prefix of every query whose current word has
// 3 or more letters.
std::vector<std::string> keystrokes(const std::string& everywhere) {
  const std::vector<std::string> queries = {"rep",    "bud",     "not",         "pho",           "report",
                                            "budget", "holiday", "invoice",     "thesis",        "report budget",
                                            "holiday photo", "tax invoice", everywhere, "zzqxjv"};
  std::vector<std::string> out;
  for (const std::string& query : queries) {
    for (size_t n = 1; n <= query.size(); ++n) {
      const std::string prefix = query.substr(0, n);
      const size_t space = prefix.find_last_of(' ');
      const size_t word = space == std::string::npos ? prefix.size() : prefix.size() - space - 1;
      if (word >= 3) out.push_back(prefix);
    }
  }
  return out;
}

void searchTable(Database& db, const std::string& everywhere, int runs) {
  sqlite3* reader = db.readerHandle();
  FtsTokenizer tokenizer;
  SyncedNameIndex names;
  if (!(loadNameSnapshot(reader, names) && catchUpNameIndex(reader, tokenizer, names) == CatchUpResult::kCurrent) &&
      !buildNameIndex(reader, tokenizer, names)) {
    std::fprintf(stderr, "cannot make the name index\n");
    return;
  }
  // As the desktop program does at its first idle moment after the load.
  rankNameIndex(reader, tokenizer, names);
  std::vector<Way> ways(4);
  ways[0].label = "unfiltered";
  ways[1].label = "kind pdf";
  ways[1].options.filter.kinds = {"pdf"};
  ways[2].label = "newer half";
  ways[2].options.filter.modifiedFrom = medianModified(reader);
  ways[3].label = "by name";
  ways[3].options.order = ResultOrder::kName;
  ways[3].options.descending = false;
  const std::vector<std::string> typed = keystrokes(everywhere);

  // Per way and path: each run's percentiles.
  struct Stats {
    std::vector<double> p50, p95, p99, max;
  };
  std::map<std::string, Stats> stats;
  const auto once = [&](bool byName, const Way& way, const std::string& query) {
    const auto start = std::chrono::steady_clock::now();
    if (byName) {
      bool unsupported = false;
      const SearchAnswer answer = searchNames(reader, names, tokenizer, query, way.options, unsupported);
      if (unsupported || !answer.complete) fts5Search(reader, query, way.options);
    } else {
      fts5Search(reader, query, way.options);
    }
    return millisecondsSince(start);
  };
  for (const Way& way : ways) {  // warm the page cache
    for (const std::string& query : typed) once(true, way, query), once(false, way, query);
  }
  for (int run = 0; run < runs; ++run) {
    for (const bool byName : {true, false}) {
      for (const Way& way : ways) {
        std::vector<double> samples;
        for (const std::string& query : typed) samples.push_back(once(byName, way, query));
        Stats& s = stats[way.label + (byName ? "\tnames" : "\tfts5")];
        s.p50.push_back(percentile(samples, 0.5));
        s.p95.push_back(percentile(samples, 0.95));
        s.p99.push_back(percentile(samples, 0.99));
        s.max.push_back(percentile(samples, 1.0));
      }
    }
  }
  for (const bool byName : {true, false}) {
    const Stats& floor = stats[std::string("unfiltered") + (byName ? "\tnames" : "\tfts5")];
    for (const Way& way : ways) {
      const Stats& s = stats[way.label + (byName ? "\tnames" : "\tfts5")];
      std::printf("search\t%s\t%zu\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\n", (way.label + (byName ? "\tnames" : "\tfts5")).c_str(),
                  typed.size(), median(s.p50), median(s.p95), median(s.p99), median(s.max),
                  median(s.p50) / std::max(0.001, median(floor.p50)), median(s.p95) / std::max(0.001, median(floor.p95)));
    }
  }
}

void snippetTable(const char* path, int runs) {
  Database db;
  if (!db.open(path)) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return;
  }
  sqlite3* reader = db.readerHandle();
  FtsTokenizer tokenizer;
  for (const char* word : {"license", "copyright", "function", "error", "version", "kerberos", "the"}) {
    std::vector<double> searchMs, allMs, screenMs;
    size_t hits = 0;
    size_t bytes = 0;
    for (int run = 0; run < runs; ++run) {
      SearchOptions options;
      options.limit = kUiLimit;
      auto start = std::chrono::steady_clock::now();
      const SearchAnswer answer = fts5Search(reader, word, options);
      searchMs.push_back(millisecondsSince(start));
      hits = answer.hits.size();
      const QueryMatcher matcher(word, tokenizer);
      start = std::chrono::steady_clock::now();
      StoredSnippets stored(reader);
      for (size_t i = 0; i < answer.hits.size(); ++i) {
        Snippet snippet;
        stored.make(answer.hits[i].id, matcher, tokenizer, snippet);
        if (i + 1 == kScreenRows) screenMs.push_back(millisecondsSince(start));
      }
      allMs.push_back(millisecondsSince(start));
      bytes = stored.bytesRead();
    }
    std::printf("snippets\t%s\t%zu\t%.2f\t%.2f\t%.2f\t%zu\n", word, hits, median(searchMs), median(allMs),
                median(screenMs), bytes / 1024);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: find_latency NAMES_INDEX WORD_IN_EVERY_PATH RUNS [TEXT_INDEX]\n");
    return 64;
  }
  const int runs = std::max(1, std::atoi(argv[3]));
  {
    // Opening the index creates what it lacks: the index on name of an
    // index made before it existed.
    sqlite3* probe = nullptr;
    bool had = true;
    if (sqlite3_open_v2(argv[1], &probe, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) had = hasIndexOnName(probe);
    sqlite3_close(probe);
    const auto start = std::chrono::steady_clock::now();
    Database db;
    if (!db.open(argv[1])) {
      std::fprintf(stderr, "cannot open %s\n", argv[1]);
      return 5;
    }
    if (!had) std::printf("name_index_creation\t%.2f\n", millisecondsSince(start) / 1000.0);
    searchTable(db, argv[2], runs);
  }
  if (argc == 5) snippetTable(argv[4], runs);
  return 0;
}
