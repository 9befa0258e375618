/*
 * Checks how the report of a directory walk becomes the scope within which vanished files may be
 * removed from the index. The scope is a path prefix plus folders exempt from it, and an empty
 * prefix removes nothing. Files the walk could not see may still exist, so gaps in the report must
 * narrow the scope or empty it. Reports are filled in by hand; no folder is read.
 */
#include "scan/vanished_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "support/system_paths.h"
#include "support/test_files.h"

// Paths are written with '/' and given with the system's separator.

namespace {

using ::testing::UnorderedElementsAre;

WalkReport finishedWalk() {
  WalkReport report;
  report.finished = true;
  report.rootListed = true;
  return report;
}

TEST(RemovalScope, TheRootGetsOneTrailingSeparator) {
  struct Case {
    const char* root;
    const char* prefix;
  };
  // The separator keeps /data from covering /database/x. An empty root must stay empty, as "/"
  // would cover the whole file system.
  const Case cases[] = {
      {"/data", "/data/"},
      {"/data/", "/data/"},
      {"/data//", "/data//"},  // as the walk spells the paths below it
      {"/", "/"},
      {"relative", "relative/"},
      {"", ""},  // an empty root removes nothing
  };
  for (const Case& c : cases) EXPECT_EQ(removalScopeFor(native(systemPath(c.root)), finishedWalk()).prefix, systemPath(c.prefix)) << c.root;
}

TEST(RemovalScope, AnIncompleteWalkRemovesNothing) {
  WalkReport cancelled = finishedWalk();
  cancelled.finished = false;
  WalkReport rootNotListed = finishedWalk();
  rootNotListed.rootListed = false;
  WalkReport tooManyUnlisted = finishedWalk();
  tooManyUnlisted.unlistedOverflow = true;
  // Each report differs from a finished walk in one flag, so any one of the three must be enough
  // to empty the scope.
  for (const WalkReport* report : {&cancelled, &rootNotListed, &tooManyUnlisted}) {
    const RemovalScope scope = removalScopeFor(native(systemPath("/data")), *report);
    EXPECT_EQ(scope.prefix, "");
    EXPECT_TRUE(scope.keptFolders.empty());
  }
}

TEST(RemovalScope, KeepsWhatLiesUnderAFolderThatCouldNotBeListed) {
  WalkReport report = finishedWalk();
  report.unlistedFolders = {native(systemPath("/data/locked")), native(systemPath("/data/a/deep"))};
  const RemovalScope scope = removalScopeFor(native(systemPath("/data")), report);
  EXPECT_THAT(scope.keptFolders, UnorderedElementsAre(systemPath("/data/locked/"), systemPath("/data/a/deep/")));
  struct Case {
    const char* path;
    bool kept;
  };
  // Kept folders end in a separator and are matched as prefixes: /data/a/deeper/x.txt does not
  // begin with /data/a/deep/.
  const Case cases[] = {
      {"/data/locked/x.txt", true},
      {"/data/locked/sub/y.txt", true},
      {"/data/a/deep/z.txt", true},
      {"/data/locked2/x.txt", false},  // a sibling whose name extends the folder's
      {"/data/locked", false},         // a file named like the folder is not under it
      {"/data/a/x.txt", false},
      {"/data/a/deeper/x.txt", false},
      {"/data/other.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(scope.keeps(systemPath(c.path)), c.kept) << c.path;
}

}  // namespace
