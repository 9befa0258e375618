// Search latency as a user typing into the search box sees it: every query
// of a fixed list is entered one keystroke at a time, and each prefix is
// searched as the box would (limit 250).
//
//   search_latency INDEX_PATH WORD_IN_EVERY_PATH
//
// Prints one line per query class: keystrokes, p50, p95, p99 and max in
// milliseconds, and the hit count of the whole query.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "index/database.h"

namespace {

constexpr int kUiLimit = 250;

struct QueryClass {
  std::string label;
  std::vector<std::string> queries;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: search_latency INDEX_PATH WORD_IN_EVERY_PATH\n");
    return 64;
  }
  Database db;
  if (!db.open(argv[1])) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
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

  std::printf("%-20s %6s %9s %9s %9s %9s %8s\n", "query class", "keys", "p50 ms", "p95 ms", "p99 ms", "max ms",
              "hits");
  for (const QueryClass& c : classes) {
    std::vector<double> times;
    std::vector<double> timesFrom3;  // keystrokes where the current word has 3+ characters
    size_t hits = 0;
    for (const std::string& query : c.queries) {
      for (size_t n = 1; n <= query.size(); ++n) {
        const std::string prefix = query.substr(0, n);
        const auto start = std::chrono::steady_clock::now();
        const auto result = db.search(prefix, kUiLimit);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        const size_t lastSpace = prefix.find_last_of(' ');
        const size_t wordLength = lastSpace == std::string::npos ? prefix.size() : prefix.size() - lastSpace - 1;
        if (wordLength >= 3) timesFrom3.push_back(ms);
        if (n == query.size()) hits += result.size();
      }
    }
    std::printf("%-20s %6zu %9.2f %9.2f %9.2f %9.2f %8zu\n", c.label.c_str(), times.size(), percentile(times, 0.50),
                percentile(times, 0.95), percentile(times, 0.99), percentile(times, 1.0), hits);
    if (!timesFrom3.empty() && c.label != "word in every path") {
      std::printf("%-20s %6zu %9.2f %9.2f %9.2f %9.2f\n", "  (3+ chars)", timesFrom3.size(),
                  percentile(timesFrom3, 0.50), percentile(timesFrom3, 0.95), percentile(timesFrom3, 0.99),
                  percentile(timesFrom3, 1.0));
    }
  }
  db.close();
  return 0;
}
