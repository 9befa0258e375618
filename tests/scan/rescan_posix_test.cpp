// Scans of a tree the index already holds, with names that differ only in
// case, which only a case-sensitive file system keeps apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "rescan_fixture.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace scan_test;

// Rows that merely start with the same letters as the root are not under
// it: "/data" never reaches "/data2", "/data0" or "/data.txt", however the
// root is written. All of them are gone from disk, so any slip shows.
TEST_F(RescanTest, RowsOutsideTheRootAreNeverTouched) {
  const char* outside[] = {"data2/y.txt", "data0/z.txt", "data.txt", "dat/w.txt", "Data/v.txt", "data-old/u.txt"};
  writeFile(tree / "data/keep.txt", "x");
  writeFile(tree / "data/x.txt", "x");
  for (const char* relative : outside) writeFile(tree / relative, "x");
  scan(tree.path());
  ASSERT_EQ(db.countFiles(), 8);
  fs::remove(tree / "data/x.txt");
  for (const char* relative : outside) fs::remove(tree / relative);

  scan(tree / "data/");
  EXPECT_EQ(state.removed.load(), 1);
  scan(tree / "data");
  EXPECT_EQ(state.removed.load(), 0);
  std::vector<std::string> expected{tree / "data/keep.txt"};
  for (const char* relative : outside) expected.push_back(tree / relative);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(storedPaths(), expected);
}

}  // namespace
