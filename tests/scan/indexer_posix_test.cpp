// Whole scans of what only POSIX systems have: names that are not UTF-8,
// links and FIFOs in the tree.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "indexer_fixture.h"
#include "posix_scan_fixtures.h"
#include "scan/indexer.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace scan_test;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Names that are not UTF-8 are stored as the system's bytes and found by them.
TEST_F(IndexerTest, FindsFilesWhoseNamesAreNotUtf8ByTheirOwnBytes) {
  const std::string folder = tree / "men\xfa";
  writeFile(folder + "/caf\xe9 carte.txt", "croissant");
  scan(tree.path());
  const std::string path = folder + "/caf\xe9 carte.txt";
  EXPECT_THAT(find("carte"), ElementsAre(path));
  EXPECT_THAT(find("croissant"), ElementsAre(path));
  EXPECT_THAT(find("caf\xe9"), ElementsAre(path));
  const std::vector<SearchHit> hits = db.search("croissant", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].name, "caf\xe9 carte.txt");
  EXPECT_EQ(hits[0].kind, "text");
}

// A tree of every kind of file; each is found by a word of its name, a word
// of its folder's path and, for text, a word of its content.
TEST_F(IndexerTest, FindsEveryFileOfAMixedTreeByNamePathAndContent) {
  struct Kind {
    const char* ext;
    const char* label;
    bool text;
  };
  const Kind kinds[] = {
      {".txt", "text", true},      {".md", "text", true},         {".csv", "spreadsheet", true},
      {".json", "source", true},   {".py", "source", true},       {".html", "source", true},
      {".log", "text", true},      {".ini", "text", true},        {".eml", "email", true},
      {".log1", "other", true},    {".png", "image", false},      {".mp3", "audio", false},
      {".zip", "archive", false},  {".pdf", "pdf", false},        {".docx", "document", false},
      {".db", "database", false},  {"", "other", false},          {".exe", "other", false},
  };
  constexpr int kFiles = 1800;
  constexpr int kPerFolder = 60;
  struct Made {
    std::string path;
    std::string nameWord;
    std::string pathWord;
    std::string contentWord;  // "" for files without text
    const char* label;
  };
  std::vector<Made> made;
  for (int i = 0; i < kFiles; ++i) {
    const Kind& kind = kinds[i % std::size(kinds)];
    Made m;
    m.nameWord = numbered("nm", i);
    m.pathWord = numbered("pw", i / kPerFolder);
    m.path = tree / ("Area " + m.pathWord + "/" + m.nameWord + kind.ext);
    m.label = kind.label;
    if (kind.text) {
      m.contentWord = numbered("cw", i);
      writeFile(m.path, "Subject: " + m.contentWord + " and some common words\n");
    } else {
      writeFile(m.path, std::string("\x89\0\0\0binary", 10) + numbered("bw", i));
    }
    made.push_back(m);
  }
  // Never indexed: skipped folders, links, special files.
  writeFile(tree / "node_modules/nmskip.txt", "skipped");
  writeFile(tree / "Area pw00000/.git/nmgit.txt", "skipped");
  fs::create_directory_symlink(tree.path(), tree / "Area pw00001/loop");
  fs::create_symlink(made[0].path, tree / "nmlink.txt");
  scan_test::makeFifo(tree / "nmfifo.txt");

  scan(tree.path());
  expectFinished();
  EXPECT_EQ(state.scanned.load(), kFiles);
  EXPECT_EQ(state.indexed.load(), kFiles);
  EXPECT_EQ(db.countFiles(), kFiles);

  for (const Made& m : made) {
    const std::vector<SearchHit> byName = db.search(m.nameWord, -1);
    ASSERT_EQ(byName.size(), 1u) << m.path;
    EXPECT_EQ(byName[0].path, m.path);
    EXPECT_EQ(byName[0].kind, m.label) << m.path;
    if (!m.contentWord.empty()) {
      EXPECT_THAT(find(m.contentWord), ElementsAre(m.path));
    }
  }
  for (int folder = 0; folder < kFiles / kPerFolder; ++folder) {
    const std::vector<std::string> hits = find(numbered("pw", folder));
    EXPECT_EQ(hits.size(), static_cast<size_t>(kPerFolder)) << folder;
    for (int i = folder * kPerFolder; i < (folder + 1) * kPerFolder; ++i) EXPECT_THAT(hits, Contains(made[i].path));
  }
  for (const char* absent : {"nmskip", "nmgit", "nmlink", "nmfifo", "bw00010"}) EXPECT_THAT(find(absent), IsEmpty());
}

}  // namespace
