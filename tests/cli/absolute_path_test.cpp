/*
 * Checks that normalizePath() works on the text of a path alone and that absolutePath() resolves
 * against the current folder.
 */
#include "platform/absolute_path.h"

#include <gtest/gtest.h>

#include "support/system_paths.h"
#include "support/test_files.h"

namespace {

TEST(NormalizePath, TidiesWithoutTouchingTheFileSystem) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/", "/"},
      {"/home/u/", "/home/u"},
      {"/home/./u/.", "/home/u"},
      {"/home/u/../v", "/home/v"},
      {"/../..", "/"},
      {"a/b/..", "a"},
      {"../x", "../x"},
      {".", "."},
      {"./", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizePath(native(c.in)), nativeSystemPath(c.out)) << c.in;
}

TEST(AbsolutePath, ResolvesAgainstTheCurrentFolder) {
  TempDir dir;
  // Declared after dir, so it is destroyed first, before the temporary folder itself.
  ScopedCurrentDir cd(dir.path());
  EXPECT_EQ(absolutePath(native(".")), native(dir.path()));
  EXPECT_EQ(absolutePath(native("docs/")), nativeSystemPath(dir / "docs"));
  // An empty path stays empty and does not become the current folder.
  EXPECT_EQ(absolutePath(native("")), native(""));
}

}  // namespace
