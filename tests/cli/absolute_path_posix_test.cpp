// POSIX roots: a path that starts with several separators is still under
// "/" (on Windows "\\server\share" names a network share), and "/" is the
// one root of every absolute path (Windows adds the current drive).

#include "platform/absolute_path.h"

#include <gtest/gtest.h>

namespace {

TEST(NormalizePath, RepeatedLeadingSeparatorsAreTheRoot) {
  EXPECT_EQ(normalizePath("//home///u//docs"), "/home/u/docs");
}

TEST(AbsolutePath, AnAbsolutePathIgnoresTheCurrentFolder) {
  EXPECT_EQ(absolutePath("/etc/../usr"), "/usr");
}

}  // namespace
