/*
 * Tests both ways of choosing the folder to index: a desktop chooser run as a child process, and
 * the program's own browser, which opens when no chooser is found. The fixture points PATH at a
 * folder of its own, so fakeChooser() decides which choosers exist. chooseFolder() starts either
 * way; a chooser is then polled until it has ended, while the browser is moved by direct calls.
 * The choice ends up in g_scanChoices, and cancelling leaves the root there as it was.
 */
#include "app/folder_choice.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/app_state.h"
#include "app_fixture.h"
#include "platform/folder_chooser.h"

namespace {

using app_test::AppTest;
using app_test::waitFor;
using Names = std::vector<NativeString>;

class FolderChoice : public AppTest {
 protected:
  // PATH is replaced, not extended, so a chooser installed on the machine cannot be started by a
  // test. The desktop's name is taken out too, or the tester's own session could decide which
  // chooser is used.
  FolderChoice() : path_("PATH", (dir_ / "bin").c_str()), desktop_("XDG_CURRENT_DESKTOP", nullptr) {
    std::filesystem::create_directories(dir_ / "bin");
    std::filesystem::create_directories(dir_ / "tree/Beta/inner");
    std::filesystem::create_directories(dir_ / "tree/alpha");
    std::filesystem::create_directories(dir_ / "tree/.hidden");
    writeFile(dir_ / "tree/file.txt", "not a folder");
    // A link to a real folder, which the browser must still leave out of its list.
    std::filesystem::create_directory_symlink(dir_ / "tree/alpha", dir_ / "tree/link");
  }
  // The browser's state is global and would otherwise stay open into the next test.
  ~FolderChoice() override { cancelFolderBrowser(); }

  // A stand-in for the desktop's chooser: records its arguments, prints
  // `output` and exits with `status`.
  void fakeChooser(const char* name, const std::string& output, int status) {
    const std::string script = dir_ / ("bin/" + std::string(name));
    // PATH holds only the fake choosers, so the script gets by with the shell's built-in printf
    // and exit. The output is put between single quotes and must not contain one.
    writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir_ / "chooser-args") + "\"\nprintf '%s' '" +
                          output + "'\nexit " + std::to_string(status) + "\n");
    ::chmod(script.c_str(), 0755);
  }

  // The chooser's answer is taken up while polling, so the root can be checked only after this has
  // returned.
  void finishChooser() {
    ASSERT_TRUE(waitFor([] {
      pollFolderChooser();
      return !folderChooserOpen();
    }));
  }

  ScopedEnv path_;
  ScopedEnv desktop_;
};

TEST_F(FolderChoice, TheDesktopChooserSetsTheRootToTheChosenFolder) {
  fakeChooser("zenity", dir_ / "tree/alpha\n", 0);
  setRoot(dir_ / "tree");
  chooseFolder();
  EXPECT_TRUE(folderChooserOpen());
  EXPECT_FALSE(g_folderBrowser.open);
  finishChooser();
  EXPECT_EQ(g_scanChoices.root, dir_ / "tree/alpha");
  EXPECT_STREQ(g_scanChoices.rootUtf8, (dir_ / "tree/alpha").c_str());
  // The slash at the end makes zenity start inside the folder; without it, the folder would be an
  // entry selected in its parent.
  EXPECT_EQ(readFile(dir_ / "chooser-args"), "--file-selection\n--directory\n--title=Choose a folder to index\n"
                                             "--filename=" + (dir_ / "tree/") + "\n");
}

TEST_F(FolderChoice, KdialogIsUsedOnKde) {
  // Both choosers are present, so only the desktop's name can decide; had zenity been run, the
  // root would be /wrong.
  fakeChooser("zenity", "/wrong\n", 0);
  fakeChooser("kdialog", dir_ / "tree/Beta\n", 0);
  ScopedEnv kde("XDG_CURRENT_DESKTOP", "KDE");
  setRoot(dir_ / "tree");
  chooseFolder();
  finishChooser();
  EXPECT_EQ(g_scanChoices.root, dir_ / "tree/Beta");
  EXPECT_EQ(readFile(dir_ / "chooser-args"),
            "--title\nChoose a folder to index\n--getexistingdirectory\n" + (dir_ / "tree") + "\n");
}

TEST_F(FolderChoice, CancellingTheDesktopChooserLeavesTheRoot) {
  // Status 1 with no output is how zenity reports that the user cancelled.
  fakeChooser("zenity", "", 1);
  setRoot("/kept");
  chooseFolder();
  finishChooser();
  EXPECT_EQ(g_scanChoices.root, "/kept");
}

TEST(ChosenFolderFromOutput, Table) {
  // A path counts only if the status is 0 and the first line starts with a slash; whatever follows
  // that line is dropped.
  EXPECT_EQ(chosenFolderFromOutput(0, "/a b/c\n"), "/a b/c");
  EXPECT_EQ(chosenFolderFromOutput(0, "/a\nnoise"), "/a");
  EXPECT_EQ(chosenFolderFromOutput(1, "/a\n"), "");       // cancelled
  EXPECT_EQ(chosenFolderFromOutput(0, ""), "");
  EXPECT_EQ(chosenFolderFromOutput(0, "Gtk-WARNING\n"), "");  // not a path
}

TEST_F(FolderChoice, WithoutADesktopChooserTheBrowserOpensAtTheRoot) {
  setRoot(dir_ / "tree");
  chooseFolder();
  ASSERT_TRUE(g_folderBrowser.open);
  EXPECT_EQ(g_folderBrowser.current, dir_ / "tree");
  // Folders only, no links, no hidden ones, case-insensitive order.
  EXPECT_EQ(g_folderBrowser.folders, (Names{"alpha", "Beta"}));
  EXPECT_TRUE(g_folderBrowser.readable);
}

TEST_F(FolderChoice, TheBrowserStartsAtHomeWhenTheRootIsNoFolder) {
  // The file exists, so testing for existence alone would not be enough to fall back to the home
  // folder.
  setRoot(dir_ / "tree/file.txt");
  chooseFolder();
  EXPECT_EQ(g_folderBrowser.current, dir_ / "home");
}

TEST_F(FolderChoice, BrowsingInUpAndHidden) {
  openFolderBrowser(dir_ / "tree");
  browseInto(1);
  EXPECT_EQ(g_folderBrowser.current, dir_ / "tree/Beta");
  EXPECT_EQ(g_folderBrowser.folders, Names{"inner"});
  browseInto(5);  // not in the list: stays
  EXPECT_EQ(g_folderBrowser.current, dir_ / "tree/Beta");
  browseUp();
  EXPECT_EQ(g_folderBrowser.current, dir_ / "tree");
  // The current folder is listed again at once, without leaving it.
  setShowHiddenFolders(true);
  EXPECT_EQ(g_folderBrowser.folders, (Names{".hidden", "alpha", "Beta"}));
  openFolderBrowser("/");
  browseUp();  // the top stays the top
  EXPECT_EQ(g_folderBrowser.current, "/");
}

TEST_F(FolderChoice, AnUnreadableFolderIsShownAsSuch) {
  openFolderBrowser(dir_ / "tree/gone");
  EXPECT_FALSE(g_folderBrowser.readable);
  EXPECT_TRUE(g_folderBrowser.folders.empty());
}

TEST_F(FolderChoice, OnlyChoosingChangesTheRoot) {
  setRoot("/kept");
  openFolderBrowser(dir_ / "tree");
  // Moves only the browser; the root changes in chooseBrowsedFolder().
  browseInto(0);
  cancelFolderBrowser();
  EXPECT_FALSE(g_folderBrowser.open);
  EXPECT_EQ(g_scanChoices.root, "/kept");

  openFolderBrowser(dir_ / "tree");
  browseInto(0);
  chooseBrowsedFolder();
  EXPECT_FALSE(g_folderBrowser.open);
  EXPECT_EQ(g_scanChoices.root, dir_ / "tree/alpha");
  EXPECT_STREQ(g_scanChoices.rootUtf8, (dir_ / "tree/alpha").c_str());
}

TEST(ListSubfolders, StopsAtTheBound) {
  TempDir dir;
  for (int i = 0; i < 8; ++i) std::filesystem::create_directory(dir / ("d" + std::to_string(i)));
  Names names;
  bool truncated = false;
  ASSERT_TRUE(listSubfolders(dir.path(), false, 5, names, truncated));
  EXPECT_EQ(names.size(), 5u);
  EXPECT_TRUE(truncated);
  // A bound equal to the number of folders is not a truncation: the flag means that something was
  // left out. Both outputs are reused, so the call has to replace the five earlier names, or there
  // would be 13.
  ASSERT_TRUE(listSubfolders(dir.path(), false, 8, names, truncated));
  EXPECT_EQ(names.size(), 8u);
  EXPECT_FALSE(truncated);
}

}  // namespace
