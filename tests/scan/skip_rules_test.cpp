/*
 * Checks which folder names a scan leaves out, and that both ways of finding files agree on them:
 * shouldSkipDirectory judges one name at a time, while containsBlockedFragment searches a whole
 * path.
 */
#include "scan/skip_rules.h"

#include <gtest/gtest.h>

#include "scan/usn_blocked.h"
#include "support/test_files.h"

namespace {

TEST(ShouldSkipDirectory, SkipsTheSystemAndJunkFoldersInAnyCase) {
  const char* skipped[] = {"$Recycle.Bin", "System Volume Information", "Windows", "Program Files",
                           "Program Files (x86)", "ProgramData", "Recovery", "PerfLogs", ".git",
                           "Node_Modules", ".rustup", ".CARGO", "Temp", "INetCache", "CrashDumps"};
  for (const char* name : skipped) {
    EXPECT_TRUE(shouldSkipDirectory(native(name), /*skipSystem=*/true)) << name;
    EXPECT_FALSE(shouldSkipDirectory(native(name), /*skipSystem=*/false)) << name;
  }
}

TEST(ShouldSkipDirectory, MatchesWholeNamesOnly) {
  // Near misses: a blocked name with something before or behind it, a space added or missing, or
  // an accented letter.
  const char* kept[] = {"temp.old", "temps", "my temp", "Windows ", " windows", ".github", "node_modules2",
                        "", "src", "t\xc3\xa9mp", "programfiles"};
  for (const char* name : kept) EXPECT_FALSE(shouldSkipDirectory(native(name), /*skipSystem=*/true)) << name;
}

TEST(SkippedFolderNames, TheNtfsEnumerationLeavesOutTheSameFoldersAsTheWalk) {
  // The loop only shows that each skipped name is also blocked; equal sizes catch a fragment the
  // walk does not know.
  ASSERT_EQ(blockedFragments().size(), skippedFolderNames().size());
  for (const NativeString& name : skippedFolderNames()) {
    EXPECT_TRUE(shouldSkipDirectory(name, /*skipSystem=*/true));
    EXPECT_TRUE(containsBlockedFragment(TW_NATIVE("c:\\users\\me\\") + name + TW_NATIVE("\\a.txt")));
  }
  EXPECT_FALSE(containsBlockedFragment(TW_NATIVE("c:\\users\\me\\temp.old\\a.txt")));
}

}  // namespace
