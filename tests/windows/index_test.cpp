// The index database on Windows: a data folder with a non-ASCII path,
// records with Windows paths, prefix search in several scripts, and the
// count after reopening.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "index/database.h"
#include "windows_fixture.h"

namespace {

FileRecord record(const std::string& folder, const std::string& name, const std::string& content) {
  FileRecord r;
  r.path = folder + "\\" + name;
  r.name = name;
  r.parent = folder;
  const size_t dot = name.rfind('.');
  r.ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  r.kind = "text";
  r.content = content;
  r.size = static_cast<int64_t>(content.size());
  r.modified = 1700000000;
  r.created = 1690000000;
  return r;
}

TEST(WindowsIndex, StoresFindsAndCountsAcrossReopening) {
  TempDir dir;
  const NativeString path = native(dir / (kCjkName + "/Tarnwick/index.sqlite"));
  const std::string folder = "C:\\Users\\" + kGreekName + "\\Documents";
  {
    Database db;
    ASSERT_TRUE(db.open(path));  // creates the missing folders
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.upsert(record(folder, kCyrillicName + ".txt", "annual report of the zephyr project")));
    ASSERT_TRUE(db.upsert(record(folder, "notes.md", "Zephyrus meeting, caf\xC3\xA9 and " + kCjkName)));
    ASSERT_TRUE(db.upsert(record(folder, kEmojiName + ".txt", "unrelated")));
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(db.countFiles(), 3);

    // Every word must match as a prefix: "zeph" finds both, "zephyrus" one.
    EXPECT_EQ(db.search("zeph", 250).size(), 2u);
    const std::vector<SearchHit> one = db.search("ZEPHYRUS", 250);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "notes.md");
    EXPECT_EQ(one[0].path, folder + "\\notes.md");
    EXPECT_EQ(db.search("cafe", 250).size(), 1u);          // diacritics folded
    EXPECT_EQ(db.search(kCjkName, 250).size(), 1u);        // CJK text
    EXPECT_EQ(db.search(kCyrillicName, 250).size(), 1u);   // a Cyrillic name
    EXPECT_EQ(db.search("documents zeph", 250).size(), 2u);  // a word of the path
    EXPECT_TRUE(db.search("nothing-like-this", 250).empty());
    // The same path again replaces the row.
    ASSERT_TRUE(db.begin());
    ASSERT_TRUE(db.upsert(record(folder, "notes.md", "rewritten")));
    ASSERT_TRUE(db.commit());
    EXPECT_EQ(db.countFiles(), 3);
    EXPECT_EQ(db.search("zeph", 250).size(), 1u);
  }
  Database again;
  ASSERT_TRUE(again.open(path));
  EXPECT_EQ(again.countFiles(), 3);
  EXPECT_EQ(again.search("rewritten", 250).size(), 1u);
}

TEST(WindowsIndex, AnUnopenablePathFails) {
  TempDir dir;
  writeFile(dir / "file", "x");
  Database db;
  EXPECT_FALSE(db.open(native(dir / "file/index.sqlite")));  // the parent is a file
  EXPECT_FALSE(db.isOpen());
  EXPECT_EQ(db.countFiles(), 0);
}

}  // namespace
