// The smaller Windows services: shared libraries (pdfium.dll's name, the
// system's own libraries, missing ones), the shell's document opening and
// elevated restart guards, the folder chooser's answer, and the interface
// font.

#include <gtest/gtest.h>

#include <string>

#include "platform/default_app.h"
#include "platform/desktop_shell.h"
#include "platform/folder_chooser.h"
#include "platform/font_lookup.h"
#include "platform/fs.h"
#include "platform/shared_library.h"
#include "platform/termination.h"
#include "windows_fixture.h"

namespace {

TEST(WindowsSharedLibrary, NamesLoadsAndLooksUp) {
  EXPECT_EQ(sharedLibraryFileName("pdfium"), "pdfium.dll");
  SharedLibraryHandle kernel = loadSharedLibrary("kernel32.dll");  // from the system folder
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(sharedLibrarySymbol(kernel, "GetTickCount64"), nullptr);
  EXPECT_EQ(sharedLibrarySymbol(kernel, "NoSuchFunctionInKernel32"), nullptr);
  unloadSharedLibrary(kernel);
  EXPECT_EQ(loadSharedLibrary("tarnwick-no-such-library.dll"), nullptr);
  EXPECT_EQ(loadSharedLibrary("C:\\no\\such\\folder\\kernel32.dll"), nullptr);  // a path: only there
  EXPECT_EQ(loadSharedLibrary(""), nullptr);
  EXPECT_EQ(loadSharedLibrary(nullptr), nullptr);
  EXPECT_EQ(sharedLibrarySymbol(nullptr, "x"), nullptr);
  unloadSharedLibrary(nullptr);
}

// A library planted in the current folder (say, a folder being indexed)
// is never loaded by its bare name.
TEST(WindowsSharedLibrary, TheCurrentFolderIsNotSearched) {
  TempDir dir;
  writeFile(dir / "pdfium.dll", "MZ not a real library");
  ScopedCurrentDir cwd(dir.path());
  EXPECT_EQ(loadSharedLibrary("pdfium.dll"), nullptr);
}

TEST(WindowsShell, OnlyAbsolutePathsAreHandedToTheShell) {
  // Nothing here may reach the shell: a relative name could read as a
  // program or a URL.
  EXPECT_FALSE(openWithDefaultApp(L"notepad"));
  EXPECT_FALSE(openWithDefaultApp(L"https://example.org/"));
  EXPECT_FALSE(openWithDefaultApp(L"..\\x.txt"));
  EXPECT_FALSE(openWithDefaultApp(NativeString()));
  EXPECT_TRUE(elevatedRestartAvailable());
}

TEST(WindowsFolderChooser, AnswerTextAndState) {
  EXPECT_TRUE(FolderChooser::available());
  EXPECT_EQ(nativeToUtf8(chosenFolderFromOutput(0, "C:\\Users\\me\r\n")), "C:\\Users\\me");
  EXPECT_EQ(nativeToUtf8(chosenFolderFromOutput(0, "\\\\server\\share\n")), "\\\\server\\share");
  EXPECT_TRUE(chosenFolderFromOutput(1, "C:\\Users\\me\n").empty());
  EXPECT_TRUE(chosenFolderFromOutput(0, "relative\\folder\n").empty());
  FolderChooser chooser;
  EXPECT_FALSE(chooser.isOpen());
  EXPECT_FALSE(chooser.poll());
  chooser.close();
  EXPECT_TRUE(chooser.result().empty());
}

TEST(WindowsFont, TheInterfaceFontIsSegoeUiWhenPresent) {
  const FontFile font = findSansSerifFont({{0x20, 0x7E}});
  if (font.path.empty()) GTEST_SKIP() << "no Segoe UI here (Wine has none)";
  EXPECT_TRUE(isRegularFile(font.path));
  EXPECT_NE(nativeToUtf8(font.path).find("segoeui.ttf"), std::string::npos);
}

TEST(WindowsTermination, HandlersInstallAndReset) {
  installTerminationHandlers(/*includeHangup=*/true);
  installTerminationHandlers(/*includeHangup=*/false);
  EXPECT_EQ(terminationSignal(), 0);
  resetTerminationSignal();
  EXPECT_EQ(terminationSignal(), 0);
}

}  // namespace
