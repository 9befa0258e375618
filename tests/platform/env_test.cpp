/*
 * Checks where the data folder lies, that it and the private files are made for the owner only,
 * and how paths are joined and split. The place depends on XDG_DATA_HOME and HOME, which belong to
 * the whole process, so each test sets what it needs through ScopedEnv before it calls in.
 */
#include "platform/env.h"
#include "platform/fs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_files.h"

namespace {

TEST(DataFolder, FollowsXdgDataHomeElseHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* expected;
  };
  // A null xdg means unset. Unset, empty and relative values all fall back to HOME, and a trailing
  // slash must not give a double one.
  const Case cases[] = {
      {"/x/data", "/home/u", "/x/data/Tarnwick"},
      {"/x/data/", "/home/u", "/x/data/Tarnwick"},
      {nullptr, "/home/u", "/home/u/.local/share/Tarnwick"},
      {"", "/home/u", "/home/u/.local/share/Tarnwick"},
      {"relative/data", "/home/u", "/home/u/.local/share/Tarnwick"},  // XDG: ignore relative
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(dataFolder(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(indexDatabasePath(), std::string(c.expected) + "/index.sqlite");
  }
}

TEST(DataFolder, IsCreatedPrivateWithItsParents) {
  TempDir dir;
  // None of the three levels exists yet, so the call has to make them as well as the last folder.
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "deep/er/share").c_str());
  ASSERT_TRUE(ensureDataFolder());
  EXPECT_TRUE(isDirectory(dir / "deep/er/share/Tarnwick"));
  EXPECT_EQ(fileMode(dir / "deep/er/share/Tarnwick"), 0700);
  EXPECT_TRUE(ensureDataFolder());  // already there
}

TEST(DataFolder, FailsWhenAParentIsAFile) {
  TempDir dir;
  writeFile(dir / "share", "not a folder");
  ScopedEnv xdg("XDG_DATA_HOME", (dir / "share").c_str());
  EXPECT_FALSE(ensureDataFolder());
}

TEST(PrivateFile, IsCreatedOwnerOnlyAndTightened) {
  TempDir dir;
  ASSERT_TRUE(ensurePrivateFile(dir / "a.sqlite"));
  EXPECT_EQ(fileMode(dir / "a.sqlite"), 0600);
  writeFile(dir / "b.sqlite", "x");
  // Sets the mode outright, so the loose starting point does not depend on the umask.
  ASSERT_EQ(::chmod((dir / "b.sqlite").c_str(), 0644), 0);
  ASSERT_TRUE(ensurePrivateFile(dir / "b.sqlite"));
  EXPECT_EQ(fileMode(dir / "b.sqlite"), 0600);
  EXPECT_EQ(readFile(dir / "b.sqlite"), "x");  // content untouched
  EXPECT_FALSE(ensurePrivateFile(dir.path()));  // a folder is no file
}

TEST(Paths, JoinAndParent) {
  EXPECT_EQ(joinPath("/a", "b"), "/a/b");
  EXPECT_EQ(joinPath("/a/", "b"), "/a/b");
  // An empty folder adds no slash, which would turn a relative name into one at the root.
  EXPECT_EQ(joinPath("", "b"), "b");
  EXPECT_EQ(parentPath("/a/b/c.txt"), "/a/b");
  // The root keeps its slash, so it stays distinct from the empty parent of a bare name.
  EXPECT_EQ(parentPath("/c.txt"), "/");
  EXPECT_EQ(parentPath("c.txt"), "");
}

}  // namespace
