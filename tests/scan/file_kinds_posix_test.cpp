// File kinds of paths in the form only POSIX systems give them.

#include <gtest/gtest.h>

#include "scan/file_kinds.h"
#include "scan/file_names.h"

namespace {

TEST(FileKind, ABackslashIsNoSeparatorOfAMailStore) {
  const char* path = "C:\\Users\\u\\Mail\\x.dat";  // backslashes are not this platform's separator
  EXPECT_EQ(fileKind(extensionOf(path), path), "other") << path;
}

}  // namespace
