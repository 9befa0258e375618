// The PDF converter inside a whole scan: the words of PDF bodies become
// searchable, and a cancel does not wait for a slow conversion longer than
// the converter's time limit.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "extract/pdf_text.h"
#include "index/database.h"
#include "pdf_fixtures.h"
#include "scan/indexer.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous bound for "promptly": never reached unless a conversion outlives
// its time limit.
constexpr auto kPrompt = std::chrono::seconds(10);
// How long a test waits for a condition that must come.
constexpr auto kPatience = std::chrono::seconds(120);

class PdfScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (pdfTextAvailable()) GTEST_SKIP() << "a PDF library is installed; the converter is not used";
    ASSERT_TRUE(db.open(data / "index.sqlite"));
  }

  ScanOptions options() const {
    ScanOptions out;
    out.root = root.path();
    out.useUsn = false;
    return out;
  }

  // The file names that the search finds.
  std::vector<std::string> find(const std::string& query) {
    std::vector<std::string> names;
    for (const SearchHit& hit : db.search(query, -1)) names.push_back(fs::path(hit.path).filename().string());
    return names;
  }

  TempDir root;
  TempDir data;
  Database db;
  ScanState state;
  Indexer indexer{db, state};
};

TEST_F(PdfScanTest, FindsPdfsByTheWordsOfTheirBody) {
  if (installedConverter().empty()) GTEST_SKIP() << "pdftotext is not installed";
  ScopedPdfConverter converter(converterSettings(installedConverter()));
  struct File {
    std::string name;
    std::string bytes;
    std::string word;  // found in this file's body only
  };
  const std::vector<File> files = {
      {"plain.pdf", makePdfDocument({{{72, 720, "Zeppelin timetable"}}, PdfFont::kHelvetica, false}), "zeppelin"},
      {"subset.pdf", makePdfDocument({{{72, 720, "Marmalade office recipe"}}, PdfFont::kGlyphCodes, true}),
       "marmalade"},
      {"locked.pdf", makePdfDocument({{{72, 720, "Lighthouse keeper"}}, PdfFont::kGlyphCodes, true, true}),
       "lighthouse"},
      {"notes.txt", "Harbour notes\n", "harbour"},
  };
  for (const File& file : files) writeFile(root / ("docs/" + file.name), file.bytes);
  indexer.start(options());
  indexer.join();
  for (const File& file : files) {
    EXPECT_EQ(find(file.word), std::vector<std::string>{file.name}) << file.word;
  }
  EXPECT_EQ(find("office"), std::vector<std::string>{"subset.pdf"});  // drawn with the "fi" ligature
  EXPECT_EQ(find("keep"), std::vector<std::string>{"locked.pdf"});   // a word prefix
}

TEST_F(PdfScanTest, ACancelWaitsForASlowConversionNoLongerThanItsTimeLimit) {
  TempDir bin;
  const std::string started = bin / "started";
  // Each conversion says it has started, then hangs far beyond the bound.
  const std::string fake = writeFakeConverter(bin, "fake", ": >> '" + started + "'; exec sleep 60");
  ScopedPdfConverter converter(converterSettings(fake, /*timeLimitMs=*/2000));
  for (int i = 0; i < 40; ++i) {
    writeFile(root / ("docs/slow" + std::to_string(i) + ".pdf"),
              makePdfDocument({{{72, 720, "Slow document"}}, PdfFont::kHelvetica, false}));
  }
  indexer.start(options());
  const auto deadline = Clock::now() + kPatience;
  while (!fs::exists(started) && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(fs::exists(started));
  const auto cancelled = Clock::now();
  indexer.cancel();
  indexer.join();
  EXPECT_LT(Clock::now() - cancelled, kPrompt);
  EXPECT_FALSE(state.running.load());
  EXPECT_EQ(childProcessCount(), 0);
}

}  // namespace
