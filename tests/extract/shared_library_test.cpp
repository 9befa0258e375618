// The run-time library loader under the PDF binding. Loading from the
// executable's folder is covered by the PDF binding tests, whose stand-in
// library lies beside their executable.

#include "platform/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

TEST(SharedLibrary, LoadsByNameAndFindsSymbols) {
  // zlib is on the ordinary library search path of every build machine.
  SharedLibraryHandle zlib = loadSharedLibrary("libz.so.1");
  ASSERT_NE(zlib, nullptr);
  using VersionFunction = const char* (*)();
  const auto version = reinterpret_cast<VersionFunction>(sharedLibrarySymbol(zlib, "zlibVersion"));
  ASSERT_NE(version, nullptr);
  EXPECT_STREQ(version(), zlibVersion());
  EXPECT_EQ(sharedLibrarySymbol(zlib, "noSuchFunctionInZlib"), nullptr);
  unloadSharedLibrary(zlib);
}

TEST(SharedLibrary, FileNameFollowsThePlatform) { EXPECT_EQ(sharedLibraryFileName("pdfium"), "libpdfium.so"); }

TEST(SharedLibrary, MissingLibrariesGiveNull) {
  EXPECT_EQ(loadSharedLibrary("libtarnwick-no-such-library.so"), nullptr);
  EXPECT_EQ(loadSharedLibrary("/no/such/folder/libz.so.1"), nullptr);  // a path: no other place is tried
  EXPECT_EQ(loadSharedLibrary(""), nullptr);
  EXPECT_EQ(loadSharedLibrary(nullptr), nullptr);
  EXPECT_EQ(sharedLibrarySymbol(nullptr, "zlibVersion"), nullptr);
  unloadSharedLibrary(nullptr);
}

}  // namespace
