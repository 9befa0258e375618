#include "app/preview.h"

#include <gtest/gtest.h>

#include <ctime>

#include "app/app_state.h"
#include "app/search_actions.h"
#include "app_fixture.h"

namespace {

using app_test::AppTest;
using app_test::record;

struct SizeCase {
  int64_t bytes;
  const char* text;
};

TEST(FormatSize, Table) {
  const SizeCase cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024.0 KB"},  // just below 1024 KB, printed with one decimal
      {1048576, "1.0 MB"},
      {int64_t{5} << 30, "5.0 GB"},
      {int64_t{3} << 40, "3.0 TB"},
      {int64_t{2048} << 40, "2048.0 TB"},  // TB is the last unit
      {-5, "-5 B"},
      {INT64_MAX, "8388608.0 TB"},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(formatSize(c.bytes), c.text) << c.bytes;
}

TEST(ModifiedText, NoDateForZeroNegativeAndUnconvertible) {
  EXPECT_EQ(modifiedText(0), "\xE2\x80\x94");
  EXPECT_EQ(modifiedText(-1), "\xE2\x80\x94");
  EXPECT_EQ(modifiedText(INT64_MAX), "\xE2\x80\x94");
}

TEST(ModifiedText, LocalTimeToTheMinute) {
  ScopedEnv tz("TZ", "UTC");
  tzset();
  EXPECT_EQ(modifiedText(1700000000), "2023-11-14 22:13");
  EXPECT_EQ(previewInfoLine(1536, "text", 0),
            "1.5 KB  \xC2\xB7  text  \xC2\xB7  modified \xE2\x80\x94");
}

class Preview : public AppTest {
 protected:
  void selectOnly(const FileRecord& r) {
    addFiles({r});
    typeQuery(r.name);
    searchEdited();
    waitForSearch();
    ASSERT_EQ(g_selected, 0);
  }
};

TEST_F(Preview, ShowsTheStoredText) {
  selectOnly(record("/nowhere/a.txt", "stored words"));
  EXPECT_EQ(g_preview, "stored words");
}

TEST_F(Preview, EmptyStoredTextDoesNotReadTheFile) {
  // The file on disk has text, the index none: the preview stays empty.
  const std::string path = dir_ / "b.txt";
  writeFile(path, "text on disk");
  selectOnly(record(path, ""));
  EXPECT_EQ(g_preview, "");
}

TEST_F(Preview, LongTextIsCutAt22000BytesWithTheMarker) {
  selectOnly(record("/nowhere/long.txt", std::string(30000, 'w')));
  ASSERT_EQ(g_preview.size(), 22005u);
  EXPECT_EQ(g_preview.substr(0, 22000), std::string(22000, 'w'));
  EXPECT_EQ(g_preview.substr(22000), "\n\n\xE2\x80\xA6");
}

TEST_F(Preview, TextOfExactlyTheCapIsKeptWhole) {
  selectOnly(record("/nowhere/cap.txt", std::string(22000, 'c')));
  EXPECT_EQ(g_preview, std::string(22000, 'c'));
}

TEST_F(Preview, NoSelectionClearsIt) {
  g_preview = "old";
  g_selected = -1;
  loadPreview();
  EXPECT_EQ(g_preview, "");
  g_selected = 7;  // outside the (empty) results
  loadPreview();
  EXPECT_EQ(g_preview, "");
}

TEST_F(Preview, PdfWithoutStoredTextStaysEmptyWhenNothingCanBeRead) {
  // A PDF that is not there: extraction gives nothing and the stored text
  // (empty) stays; the index is not changed.
  selectOnly(record("/nowhere/doc.pdf", "", "pdf"));
  EXPECT_EQ(g_preview, "");
  EXPECT_EQ(g_db.content(g_hits[0].id), "");
}

}  // namespace
