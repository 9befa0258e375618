#include "app/preview.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <optional>
#include <string>

#include "app/app_state.h"
#include "app/search_actions.h"
#include "app_fixture.h"
#include "support/gate.h"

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
    ASSERT_EQ(g_results.selected, 0);
  }
};

TEST_F(Preview, ShowsTheStoredText) {
  selectOnly(record("/nowhere/a.txt", "stored words"));
  EXPECT_EQ(g_preview.text, "stored words");
}

TEST_F(Preview, EmptyStoredTextDoesNotReadTheFile) {
  // The file on disk has text, the index none: the preview stays empty.
  const std::string path = dir_ / "b.txt";
  writeFile(path, "text on disk");
  selectOnly(record(path, ""));
  EXPECT_EQ(g_preview.text, "");
}

TEST_F(Preview, LongTextIsCutAt22000BytesWithTheMarker) {
  selectOnly(record("/nowhere/long.txt", std::string(30000, 'w')));
  ASSERT_EQ(g_preview.text.size(), 22005u);
  EXPECT_EQ(g_preview.text.substr(0, 22000), std::string(22000, 'w'));
  EXPECT_EQ(g_preview.text.substr(22000), "\n\n\xE2\x80\xA6");
}

TEST_F(Preview, TextOfExactlyTheCapIsKeptWhole) {
  selectOnly(record("/nowhere/cap.txt", std::string(22000, 'c')));
  EXPECT_EQ(g_preview.text, std::string(22000, 'c'));
}

TEST_F(Preview, NoSelectionClearsIt) {
  g_preview.text = "old";
  g_results.selected = -1;
  loadPreview();
  EXPECT_EQ(g_preview.text, "");
  g_results.selected = 7;  // outside the (empty) results
  loadPreview();
  EXPECT_EQ(g_preview.text, "");
}

TEST_F(Preview, PdfWithoutStoredTextStaysEmptyWhenNothingCanBeRead) {
  // A PDF that is not there: extraction gives nothing and the stored text
  // (empty) stays; the index is not changed.
  selectOnly(record("/nowhere/doc.pdf", "", "pdf"));
  EXPECT_EQ(g_preview.text, "");
  EXPECT_EQ(g_db.content(g_results.hits[0].id), "");
}

// --- Fresh text read off the UI thread ---

// PDF files are read with a usable library, files under "/cloud/" are
// placeholders, and every reading gives "fresh <path>" (or nothing, for
// paths with "unreadable"), after waiting at the gate.
class PreviewReading : public Preview {
 protected:
  void SetUp() override {
    PreviewSeam sources;
    sources.pdfLibraryUsable = [] { return true; };
    sources.isCloudPlaceholder = [](const NativeString& path) { return path.rfind("/cloud/", 0) == 0; };
    sources.extract = [this](const NativeString& path, const NativeString&, const std::string&, int64_t,
                             uint64_t limit) -> std::string {
      gate_.pass();
      ++readings_;
      EXPECT_EQ(limit, kPreviewExtractLimit);
      if (path.find("unreadable") != NativeString::npos) return std::string();
      return "fresh " + path;
    };
    seam_.emplace(previewSeam(), sources);
  }
  void TearDown() override {
    gate_.open();
    g_previewWorker.stop();
    seam_.reset();
  }

  std::string stored(int index) { return g_db.content(g_results.hits[static_cast<size_t>(index)].id); }

  Gate gate_;
  std::atomic<int> readings_{0};
  std::optional<ScopedSeam<PreviewSeam>> seam_;
};

// The window keeps drawing while a PDF is read: its stored text shows at
// once, the fresh text replaces it when it arrives and is written back.
TEST_F(PreviewReading, APdfShowsItsStoredTextUntilTheFreshTextArrives) {
  selectOnly(record("/d/doc.pdf", "stored words", "pdf"));  // returns while the reading waits
  EXPECT_EQ(g_preview.text, "stored words");
  EXPECT_TRUE(previewReading());
  pollPreview();
  EXPECT_EQ(g_preview.text, "stored words");
  gate_.open();
  waitForPreview();
  EXPECT_FALSE(previewReading());
  EXPECT_EQ(g_preview.text, "fresh /d/doc.pdf");
  EXPECT_EQ(stored(0), "fresh /d/doc.pdf");
}

// A reading overtaken by a newer selection is never shown nor stored.
TEST_F(PreviewReading, TheNewestSelectionWins) {
  addFiles({record("/d/one.pdf", "stored one", "pdf"), record("/d/two.pdf", "stored two", "pdf")});
  typeQuery("stored");
  searchEdited();
  waitForSearch();
  ASSERT_EQ(g_results.hits.size(), 2u);
  const int other = 1 - g_results.selected;
  const std::string first = g_results.hits[static_cast<size_t>(g_results.selected)].path;
  const std::string second = g_results.hits[static_cast<size_t>(other)].path;
  selectHit(other);
  gate_.open();
  waitForPreview();
  EXPECT_EQ(g_preview.text, "fresh " + second);
  EXPECT_EQ(stored(other), "fresh " + second);
  EXPECT_EQ(stored(1 - other), first == "/d/one.pdf" ? "stored one" : "stored two");
}

// While a scan runs its writer owns the write connection: the fresh text
// shows, but the index keeps the stored text.
TEST_F(PreviewReading, NothingIsWrittenBackWhileAScanRuns) {
  gate_.open();
  selectOnly(record("/d/doc.pdf", "stored words", "pdf"));
  g_state.running = true;
  waitForPreview();
  g_state.running = false;
  EXPECT_EQ(g_preview.text, "fresh /d/doc.pdf");
  EXPECT_EQ(stored(0), "stored words");
}

// Closing the index (a lock, a reset) forgets the reading: its text must
// not be written into the index that opens next.
TEST_F(PreviewReading, ClosingTheIndexDropsTheReading) {
  selectOnly(record("/d/doc.pdf", "stored words", "pdf"));
  closeData();
  EXPECT_FALSE(previewReading());
  gate_.open();
  g_previewWorker.waitUntilIdle();
  ASSERT_TRUE(ensureData());
  pollPreview();
  EXPECT_EQ(stored(0), "stored words");
}

struct CloudCase {
  const char* path;
  const char* storedText;
  bool indexCloudContent;
  const char* shown;  // once the reading (if any) has finished
  bool read;
};

TEST_F(PreviewReading, CloudFiles) {
  const CloudCase cases[] = {
      // Not allowed to read cloud files: the message, nothing read.
      {"/cloud/a.txt", "", false, kCloudOnlyMessage, false},
      {"/cloud/a.txt", "stored", false, kCloudOnlyMessage, false},
      {"/cloud/a.pdf", "stored", false, kCloudOnlyMessage, false},
      // Allowed: stored text is enough; without it the file is read.
      {"/cloud/a.txt", "stored", true, "stored", false},
      {"/cloud/a.txt", "", true, "fresh /cloud/a.txt", true},
      {"/cloud/unreadable.txt", "", true, kCloudFailedMessage, true},
      {"/cloud/a.pdf", "", true, "fresh /cloud/a.pdf", true},
      {"/cloud/unreadable.pdf", "", true, kCloudFailedMessage, true},
      {"/cloud/unreadable.pdf", "stored", true, "stored", true},
  };
  gate_.open();
  for (const CloudCase& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " stored='" + c.storedText + "' allowed=" +
                 (c.indexCloudContent ? "yes" : "no"));
    resetAppState();
    g_scanChoices.indexCloudContent = c.indexCloudContent;
    readings_ = 0;
    const std::string ext = std::string(c.path).substr(std::string(c.path).rfind('.') + 1);
    selectOnly(record(c.path, c.storedText, ext == "pdf" ? "pdf" : "text"));
    waitForPreview();
    EXPECT_EQ(g_preview.text, c.shown);
    EXPECT_EQ(readings_.load(), c.read ? 1 : 0);
    EXPECT_FALSE(previewReading());
  }
}

}  // namespace
