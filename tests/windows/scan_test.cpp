// Scanning on Windows: the directory walk (names outside ASCII, separators,
// links never followed, skipped folders), and a whole scan through the
// Indexer into the index, whose NTFS enumeration fails where the volume
// cannot be read (under Wine, always) and leaves the work to the walk.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "index/database.h"
#include "scan/directory_walk.h"
#include "scan/indexer.h"
#include "windows_fixture.h"

namespace {

// Walks `root` and returns the candidates by path (UTF-8).
std::map<std::string, Candidate> walk(const std::string& root, bool skipSystem = true) {
  ScanOptions options;
  options.root = native(root);
  options.skipSystem = skipSystem;
  ScanState state;
  BlockingQueue<Candidate> queue(100000, &state.cancelRequested);
  walkDirectory(options, queue, state);
  queue.close();
  std::map<std::string, Candidate> found;
  Candidate candidate;
  while (queue.pop(candidate)) found[nativeToUtf8(candidate.path)] = candidate;
  EXPECT_EQ(state.scanned.load(), static_cast<int64_t>(found.size()));
  return found;
}

TEST(WindowsWalk, FindsEveryFileWithItsNativeNames) {
  TempDir dir;
  writeFile(dir / (kCyrillicName + ".txt"), "1");
  writeFile(dir / (kCjkName + "/" + kEmojiName + ".md"), "22");
  writeFile(dir / (kGreekName + "/deep/er/" + kCyrillicName + ".TXT"), "333");
  const auto found = walk(dir.path());
  ASSERT_EQ(found.size(), 3u);
  const std::string nested = dir.path() + "\\" + kCjkName + "\\" + kEmojiName + ".md";
  ASSERT_TRUE(found.count(nested));
  const Candidate& candidate = found.at(nested);
  EXPECT_EQ(nativeToUtf8(candidate.name), kEmojiName + ".md");
  EXPECT_EQ(nativeToUtf8(candidate.parent), dir.path() + "\\" + kCjkName);
  EXPECT_EQ(nativeToUtf8(candidate.ext), "md");
  EXPECT_EQ(candidate.size, 2);
  EXPECT_GT(candidate.modified, 1600000000);
  EXPECT_FALSE(candidate.needsStat);
  EXPECT_FALSE(candidate.cloud);
  const std::string upper = dir.path() + "\\" + kGreekName + "\\deep\\er\\" + kCyrillicName + ".TXT";
  ASSERT_TRUE(found.count(upper));
  EXPECT_EQ(nativeToUtf8(found.at(upper).ext), "txt");
}

TEST(WindowsWalk, TheRootIsJoinedAsItWasWritten) {
  TempDir dir;
  writeFile(dir / "a.txt", "x");
  // With a trailing separator: one separator in each path, and the root
  // unchanged as the parent.
  const auto trailing = walk(dir.path() + "\\");
  ASSERT_EQ(trailing.size(), 1u);
  EXPECT_EQ(trailing.begin()->first, dir.path() + "\\a.txt");
  EXPECT_EQ(nativeToUtf8(trailing.begin()->second.parent), dir.path() + "\\");
  std::string slashed = dir.path();
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  const auto forward = walk(slashed);
  ASSERT_EQ(forward.size(), 1u);
  EXPECT_EQ(forward.begin()->first, slashed + "\\a.txt");
}

TEST(WindowsWalk, SystemAndJunkFoldersAreSkippedByName) {
  TempDir dir;
  writeFile(dir / "keep.txt", "x");
  writeFile(dir / "Node_Modules/lib.js", "x");
  writeFile(dir / "$Recycle.Bin/gone.txt", "x");
  writeFile(dir / "temp.old/kept.txt", "x");
  EXPECT_EQ(walk(dir.path()).size(), 2u);
  EXPECT_EQ(walk(dir.path(), /*skipSystem=*/false).size(), 4u);
  // The root itself is walked even when its name is on the list.
  writeFile(dir / "Temp/inner.txt", "x");
  EXPECT_EQ(walk(dir / "Temp").size(), 1u);
}

TEST(WindowsWalk, LinksAreNeitherFollowedNorIndexed) {
  TempDir dir;
  std::string root;
  std::string expected;
  writeFile(dir / "tree/real/inside.txt", "x");
  writeFile(dir / "outside/outside.txt", "x");
  if (makeJunction(dir / "tree/loop", dir / "tree") && makeJunction(dir / "tree/elsewhere", dir / "outside")) {
    root = dir / "tree";
  } else if (!linkFixture().empty()) {
    root = linkFixture() + "\\tree";  // Wine: Unix links made by the test script
  } else {
    GTEST_SKIP() << "this system makes no links, and no link fixture was given";
  }
  const auto found = walk(root);
  ASSERT_EQ(found.size(), 1u);  // no loop, nothing from outside
  EXPECT_EQ(found.begin()->first, root + "\\real\\inside.txt");
}

TEST(WindowsWalk, AMissingRootFindsNothing) {
  TempDir dir;
  EXPECT_TRUE(walk(dir / "missing").empty());
}

// A whole scan with the NTFS option on, as the desktop program starts it.
// Where the volume's table cannot be read, the enumeration logs why and the
// walk does the work: under Wine the volume opens but the table cannot be
// enumerated ("usn enum failed err="); on Windows without administrator
// rights it does not open ("usn open failed err=5").
TEST(WindowsIndexer, AScanWithTheNtfsOptionFallsBackToTheWalk) {
  TempDir dir;
  ScopedCurrentDir cwd(dir.path());  // where the log goes
  writeFile(dir / ("tree/" + kCyrillicName + ".txt"), "quarterly zephyr figures");
  writeFile(dir / ("tree/" + kCjkName + "/notes.md"), "zephyr notes in markdown");
  writeFile(dir / "tree/photo.jpg", "not really a picture");
  Database db;
  ASSERT_TRUE(db.open(native(dir / "data/index.sqlite")));
  ScanState state;
  {
    Indexer indexer(db, state);
    ScanOptions options;
    options.root = native(dir / "tree");
    options.useUsn = true;
    indexer.start(options);
    indexer.join();
  }
  EXPECT_FALSE(state.running.load());
  EXPECT_GT(state.finishedAt.load(), 0);
  EXPECT_EQ(state.scanned.load(), 3);
  EXPECT_EQ(db.countFiles(), 3);
  const std::string log = readFile(dir / "tarnwick.log");
  const bool enumFailed = log.find("usn enum failed err=") != std::string::npos;
  const bool openFailed = log.find("usn open failed err=") != std::string::npos;
  EXPECT_TRUE(enumFailed || openFailed) << log;
  EXPECT_EQ(log.find("usn ok"), std::string::npos) << log;

  const std::vector<SearchHit> hits = db.search("zephyr", 10);
  ASSERT_EQ(hits.size(), 2u);
  std::vector<std::string> names;
  for (const SearchHit& hit : hits) names.push_back(hit.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"notes.md", kCyrillicName + ".txt"}));
  const auto byName = db.search(kCyrillicName, 10);  // a non-ASCII name is found by itself
  ASSERT_EQ(byName.size(), 1u);
  EXPECT_EQ(byName[0].path, (dir / "tree") + "\\" + kCyrillicName + ".txt");  // the root as written
  EXPECT_EQ(byName[0].kind, "text");
  const auto picture = db.search("photo", 10);
  ASSERT_EQ(picture.size(), 1u);
  EXPECT_EQ(picture[0].kind, "image");
}

}  // namespace
