// The run-time library loader under the PDF binding. Loading from the
// executable's folder is covered by the PDF binding tests, whose stand-in
// library lies beside their executable.

#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <string>

#include "support/system_library.h"

namespace {

TEST(SharedLibrary, LoadsByNameAndFindsSymbols) {
  // The system library is on the ordinary library search path of every build machine.
  const SystemLibrary system = systemLibrary();
  SharedLibraryHandle library = loadSharedLibrary(system.fileName.c_str());
  ASSERT_NE(library, nullptr);
  using TextFunction = const char* (*)();
  const auto function = reinterpret_cast<TextFunction>(sharedLibrarySymbol(library, system.symbol));
  ASSERT_NE(function, nullptr);
  EXPECT_STREQ(function(), system.linked());
  EXPECT_EQ(sharedLibrarySymbol(library, "noSuchFunctionInTheLibrary"), nullptr);
  unloadSharedLibrary(library);
}

TEST(SharedLibrary, FileNameFollowsThePlatform) {
  EXPECT_EQ(sharedLibraryFileName("pdfium"), expectedLibraryFileName("pdfium"));
}

TEST(SharedLibrary, MissingLibrariesGiveNull) {
  const std::string inMissingFolder = "/no/such/folder/" + systemLibrary().fileName;
  EXPECT_EQ(loadSharedLibrary("libtarnwick-no-such-library.so"), nullptr);
  EXPECT_EQ(loadSharedLibrary(inMissingFolder.c_str()), nullptr);  // a path: no other place is tried
  EXPECT_EQ(loadSharedLibrary(""), nullptr);
  EXPECT_EQ(loadSharedLibrary(nullptr), nullptr);
  EXPECT_EQ(sharedLibrarySymbol(nullptr, systemLibrary().symbol), nullptr);
  unloadSharedLibrary(nullptr);
}

}  // namespace
