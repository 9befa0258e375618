// The filter words of a query, one row per typed query: what stays text and
// which filter the words make (units, ranges, quotes, unknown prefixes,
// values not understood, hostile input), at a fixed time in UTC.

#include "index/query_filters.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/native_path.h"
#include "support/test_files.h"

namespace {

using ::testing::ElementsAre;

// The two extremes stand for an open end: a range from kMin to kMax limits nothing.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
// 2023-11-14 22:13:20 UTC.
constexpr int64_t kNow = 1700000000;
constexpr int64_t kDay = 86400;

// The defaults describe a query that makes no filter, so a row names only what its words change.
// Since expectCase compares every field, the ones left out are checked as well. Designated
// initializers must follow the order of declaration, so a new field has to be placed with that in
// mind.
struct ParseCase {
  const char* typed;
  const char* text;
  std::vector<std::string> kinds = {};
  std::vector<std::string> exts = {};
  int64_t modifiedFrom = kMin;
  int64_t modifiedTo = kMax;
  int64_t sizeFrom = kMin;
  int64_t sizeTo = kMax;
  const char* under = "";
};

class QueryFilters : public ::testing::Test {
 protected:
  // Members are initialised before the constructor body runs, so TZ is already UTC when tzset
  // reads it. Without this call the C library could go on using a zone it had read earlier.
  QueryFilters() { tzset(); }

  // Destroyed after utc_ has put TZ back.
  struct TimeZoneReset {
    // Makes the C library read the restored TZ, or later tests in the same process could still run
    // in UTC.
    ~TimeZoneReset() { tzset(); }
  } reset_;
  // Must stay declared below reset_, because the order of destruction depends on it.
  ScopedEnv utc_{"TZ", "UTC"};
};

// Fixes the clock at kNow so that ages have exact answers. With the default empty base, a relative
// folder after "in:" cannot be resolved and stays text.
ParsedQuery parsed(const char* typed, const std::string& base = std::string()) {
  QueryContext context;
  context.now = kNow;
  context.baseFolder = base;
  return parseQuery(typed, context);
}

// The trace adds the typed query to each failure, which is what identifies the row, since all rows
// share the one loop.
void expectCase(const ParseCase& c, const ParsedQuery& p) {
  SCOPED_TRACE(c.typed);
  EXPECT_EQ(p.text, c.text);
  EXPECT_EQ(p.filter.kinds, c.kinds);
  EXPECT_EQ(p.filter.exts, c.exts);
  EXPECT_EQ(p.filter.modifiedFrom, c.modifiedFrom);
  EXPECT_EQ(p.filter.modifiedTo, c.modifiedTo);
  EXPECT_EQ(p.filter.sizeFrom, c.sizeFrom);
  EXPECT_EQ(p.filter.sizeTo, c.sizeTo);
  EXPECT_EQ(p.filter.under, c.under);
}

// A word becomes a filter only when its whole value is understood; otherwise it stays in the text
// as typed and the filter keeps its defaults. So "kind:pdf," with its empty last item is text, not
// a filter for pdf. Repeated kinds and extensions add up without duplicates, while repeated date
// or size words narrow the range: "modified:2024 modified:>2024-06" keeps the later start,
// 1719792000, and the end of 2024.
TEST_F(QueryFilters, Table) {
  // Both ends of a range are inclusive. "modified:2024-03" ends at 1711929599, one second before
  // April; ">2024-03" starts at 1711929600 and ">=2024-03" at the start of March. Ages run the
  // other way: ">7d" means older, so it sets the upper end to 1700000000 - 604800 = 1699395200. A
  // bare size is a minimum, so "size:10mb" starts at 10485760 and "size:>10mb" one byte higher.
  // Months count as 30 days and years as 365 in ages, but dates follow the calendar.
  const ParseCase cases[] = {
      // Words without a known prefix stay text, in order.
      {.typed = "annual report", .text = "annual report"},
      {.typed = "  annual\t report  ", .text = "annual report"},
      {.typed = "name:budget", .text = "name:budget"},
      {.typed = "http://example.org", .text = "http://example.org"},
      {.typed = "C:\\Users\\me", .text = "C:\\Users\\me"},
      {.typed = ":pdf", .text = ":pdf"},
      {.typed = "kind:", .text = "kind:"},
      {.typed = "\"kind:pdf\"", .text = "\"kind:pdf\""},  // quoted whole: text
      // kind:
      {.typed = "annual kind:pdf report", .text = "annual report", .kinds = {"pdf"}},
      {.typed = "KIND:PDF x", .text = "x", .kinds = {"pdf"}},
      {.typed = "kind:documents", .text = "", .kinds = {"document", "presentation"}},
      {.typed = "kind:docs", .text = "", .kinds = {"document", "presentation"}},
      {.typed = "kind:pdf,source", .text = "", .kinds = {"pdf", "source"}},
      {.typed = "kind:pdf kind:mail kind:pdf", .text = "", .kinds = {"pdf", "email"}},
      {.typed = "kind:email", .text = "", .kinds = {"email"}},
      {.typed = "kind:slides", .text = "", .kinds = {"presentation"}},
      {.typed = "kind:pdff x", .text = "kind:pdff x"},
      {.typed = "kind:pdf,", .text = "kind:pdf,"},
      // ext:
      {.typed = "ext:docx", .text = "", .exts = {"docx"}},
      {.typed = "ext:.DOCX", .text = "", .exts = {"docx"}},
      {.typed = "ext:md,py ext:md", .text = "", .exts = {"md", "py"}},
      {.typed = "ext:tar.gz", .text = "ext:tar.gz"},
      {.typed = "ext:c++", .text = "", .exts = {"c++"}},
      {.typed = "ext:.", .text = "ext:."},
      // modified: ages
      {.typed = "modified:7d", .text = "", .modifiedFrom = kNow - 7 * kDay},
      {.typed = "modified:<7d", .text = "", .modifiedFrom = kNow - 7 * kDay},
      {.typed = "modified:>7d", .text = "", .modifiedTo = kNow - 7 * kDay},
      {.typed = "modified:12h", .text = "", .modifiedFrom = kNow - 12 * 3600},
      {.typed = "modified:2W", .text = "", .modifiedFrom = kNow - 14 * kDay},
      {.typed = "modified:3m", .text = "", .modifiedFrom = kNow - 90 * kDay},
      {.typed = "modified:1y", .text = "", .modifiedFrom = kNow - 365 * kDay},
      {.typed = "modified:today", .text = "", .modifiedFrom = 1699920000},
      {.typed = "modified:Yesterday", .text = "", .modifiedFrom = 1699833600, .modifiedTo = 1699919999},
      {.typed = "modified:7x", .text = "modified:7x"},
      {.typed = "modified:d", .text = "modified:d"},
      {.typed = "modified:9999999d", .text = "modified:9999999d"},
      // modified: dates (local time, here UTC)
      {.typed = "modified:2024", .text = "", .modifiedFrom = 1704067200, .modifiedTo = 1735689599},
      {.typed = "modified:2024-03", .text = "", .modifiedFrom = 1709251200, .modifiedTo = 1711929599},
      {.typed = "modified:2024-03-15", .text = "", .modifiedFrom = 1710460800, .modifiedTo = 1710547199},
      {.typed = "modified:2024-12", .text = "", .modifiedFrom = 1733011200, .modifiedTo = 1735689599},
      {.typed = "modified:>2024-03", .text = "", .modifiedFrom = 1711929600},
      {.typed = "modified:>=2024-03", .text = "", .modifiedFrom = 1709251200},
      {.typed = "modified:<2024", .text = "", .modifiedTo = 1704067199},
      {.typed = "modified:<=2024-03-15", .text = "", .modifiedTo = 1710547199},
      {.typed = "modified:2024-01..2024-03", .text = "", .modifiedFrom = 1704067200, .modifiedTo = 1711929599},
      {.typed = "modified:..2023", .text = "", .modifiedTo = 1704067199},
      {.typed = "modified:2024..", .text = "", .modifiedFrom = 1704067200},
      {.typed = "modified:..", .text = "modified:.."},
      {.typed = "modified:2024-02-30", .text = "modified:2024-02-30"},
      {.typed = "modified:2024-13", .text = "modified:2024-13"},
      {.typed = "modified:1969", .text = "modified:1969"},
      {.typed = "modified:24-03-15", .text = "modified:24-03-15"},
      {.typed = "modified:>2024..2025", .text = "modified:>2024..2025"},
      // Two narrow each other.
      {.typed = "modified:2024 modified:>2024-06", .text = "", .modifiedFrom = 1719792000, .modifiedTo = 1735689599},
      // size:
      {.typed = "size:>10mb", .text = "", .sizeFrom = 10 * 1048576 + 1},
      {.typed = "size:>=1G", .text = "", .sizeFrom = 1073741824},
      {.typed = "size:<500k", .text = "", .sizeTo = 500 * 1024 - 1},
      {.typed = "size:<=2MiB", .text = "", .sizeTo = 2 * 1048576},
      {.typed = "size:1mb..5mb", .text = "", .sizeFrom = 1048576, .sizeTo = 5 * 1048576},
      {.typed = "size:..1k", .text = "", .sizeTo = 1024},
      {.typed = "size:10mb", .text = "", .sizeFrom = 10 * 1048576},
      {.typed = "size:1.5mb", .text = "", .sizeFrom = 1572864},
      {.typed = "size:100", .text = "", .sizeFrom = 100},
      {.typed = "size:2tb", .text = "", .sizeFrom = int64_t{2} << 40},
      {.typed = "size:empty", .text = "", .sizeFrom = 0, .sizeTo = 0},
      {.typed = "size:>1mb size:<2mb", .text = "", .sizeFrom = 1048577, .sizeTo = 2 * 1048576 - 1},
      {.typed = "size:10xb", .text = "size:10xb"},
      {.typed = "size:>", .text = "size:>"},
      {.typed = "size:.5mb", .text = "size:.5mb"},
      {.typed = "size:1.2.3", .text = "size:1.2.3"},
      {.typed = "size:1..2..3", .text = "size:1..2..3"},
      {.typed = "size:>1..2", .text = "size:>1..2"},
      {.typed = "size:99999999999999999999tb", .text = "size:99999999999999999999tb"},
      // in:
      {.typed = "in:/home/me notes", .text = "notes", .under = "/home/me"},
      {.typed = "in:/home/me/", .text = "", .under = "/home/me/"},
      {.typed = "in:/home//me/./x/..", .text = "", .under = "/home/me"},
      {.typed = "in:\"/home/me/My Documents\" notes", .text = "notes", .under = "/home/me/My Documents"},
      {.typed = "in:docs", .text = "in:docs"},  // relative, and no base folder
      {.typed = "in:/home/me in:/home/me/docs", .text = "", .under = "/home/me/docs"},
      // Hostile input: text, or a value that is only ever bound.
      {.typed = "kind:pdf'--", .text = "kind:pdf'--"},
      {.typed = "ext:docx');DROP", .text = "ext:docx');DROP"},
      {.typed = "in:\"/x'); DROP TABLE files;--\"", .text = "", .under = "/x'); DROP TABLE files;--"},
      {.typed = "size:1;DELETE", .text = "size:1;DELETE"},
      {.typed = "\"unclosed kind:pdf", .text = "\"unclosed kind:pdf"},
      {.typed = "kind:\"pdf\"", .text = "", .kinds = {"pdf"}},
  };
  // The checks inside are not fatal, so one wrong row does not hide the rows after it.
  for (const ParseCase& c : cases) expectCase(c, parsed(c.typed));
}

TEST_F(QueryFilters, ARelativeFolderIsBelowTheBaseFolderWhereThereIsOne) {
  EXPECT_EQ(parsed("in:docs", "/base").filter.under, "/base/docs");
  // The ".." is resolved against the base, taking "/base/here" back to "/base", and the slash
  // typed at the end is kept.
  EXPECT_EQ(parsed("in:../docs/", "/base/here").filter.under, "/base/docs/");
}

TEST_F(QueryFilters, TheHomeFolder) {
  // Set for this test only, so the expected paths do not depend on who runs it.
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(parsed("in:~").filter.under, nativeToUtf8(homeFolder()));
  EXPECT_EQ(parsed("in:~/Docs").filter.under, "/home/someone/Docs");
  // The tilde stands for the home folder only when alone or followed by a slash; with a name
  // attached the word stays text.
  EXPECT_EQ(parsed("in:~other").text, "in:~other");
}

TEST_F(QueryFilters, FilterWordsAreListedAsTyped) {
  // The list keeps typed order and includes the prefix. "name:c" is missing because its prefix is
  // not a known one.
  EXPECT_THAT(parsed("a kind:pdf b size:>1k name:c").filterWords, ElementsAre("kind:pdf", "size:>1k"));
}

TEST_F(QueryFilters, CombinedFiltersLetThroughWhatBothLetThrough) {
  FileFilter row;
  row.kinds = {"document", "presentation"};
  row.modifiedFrom = 100;
  FileFilter words;
  words.kinds = {"presentation", "pdf"};
  words.modifiedFrom = 50;
  words.modifiedTo = 500;
  words.under = "/a/b";
  // Kinds are intersected, leaving "presentation". The later start wins, 100 over 50, and a limit
  // set on one side only, such as the end at 500 or the folder, is taken over as it is.
  FileFilter both = combineFilters(row, words);
  EXPECT_THAT(both.kinds, ElementsAre("presentation"));
  EXPECT_EQ(both.modifiedFrom, 100);
  EXPECT_EQ(both.modifiedTo, 500);
  EXPECT_EQ(both.under, "/a/b");
  EXPECT_FALSE(filterExcludesAll(both));

  words.kinds = {"pdf"};
  // No kind is in both lists. That result must stay distinct from a filter with no kinds given,
  // which lets everything through, as the check on two default filters below shows.
  EXPECT_TRUE(filterExcludesAll(combineFilters(row, words)));
  FileFilter elsewhere;
  elsewhere.under = "/c";
  // Neither "/a/b" nor "/c" lies inside the other, so no file can be under both.
  EXPECT_TRUE(filterExcludesAll(combineFilters(words, elsewhere)));
  EXPECT_FALSE(filterExcludesAll(combineFilters(FileFilter(), FileFilter())));
  EXPECT_FALSE(combineFilters(FileFilter(), FileFilter()).active());
}

// Needs no fixture, since none of the values used here depends on the time zone.
TEST(QueryFilterValues, FlagsUnderstandTheSameValues) {
  std::vector<std::string> kinds;
  EXPECT_TRUE(parseKindValue("spreadsheets", kinds));
  EXPECT_THAT(kinds, ElementsAre("spreadsheet"));
  // A value that is not understood returns false and leaves the earlier result in the list, so a
  // caller must look at the return value and not at the list.
  EXPECT_FALSE(parseKindValue("nonsense", kinds));
  EXPECT_THAT(kinds, ElementsAre("spreadsheet"));  // unchanged
  int64_t from = kMin, to = kMax;
  EXPECT_TRUE(parseSizeValue(">1k", from, to));
  // "1k" is 1024 bytes and the comparison is strict, so the inclusive lower end is 1025.
  EXPECT_EQ(from, 1025);
  EXPECT_FALSE(parseModifiedValue("soon", kNow, from, to));
}

}  // namespace
