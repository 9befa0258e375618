/*
 * Runs the open, open-folder and copy-path actions with a shell script standing in for the
 * desktop's opener. A test selects one hit in g_results and calls the action; for a launch it then
 * waits for the file the script leaves and compares the arguments in it. Launched processes are
 * counted for the whole program, so the fixture reaps them before it takes the script away.
 */
#include "app/file_actions.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/stat.h>

#include <optional>

#include "app/app_state.h"
#include "app/search_actions.h"
#include "app_fixture.h"
#include "common/test_seam.h"
#include "platform/default_app.h"

namespace {

using app_test::AppTest;
using app_test::waitFor;

// Arguments a fake opener received, NUL-separated.
std::vector<std::string> splitArguments(const std::string& bytes) {
  std::vector<std::string> args;
  size_t begin = 0;
  while (begin < bytes.size()) {
    // Relies on a NUL after the last argument, which the script's printf format gives: without
    // one, end would be npos and end + 1 would wrap to 0.
    const size_t end = bytes.find('\0', begin);
    args.push_back(bytes.substr(begin, end - begin));
    begin = end + 1;
  }
  return args;
}

class FileActions : public AppTest {
 protected:
  FileActions() {
    const std::string script = dir_ / "fake-opener";
    // The arguments go to opened.tmp, which is then renamed, so the file opened() waits for
    // appears only once it is whole.
    writeFile(script, "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + (dir_ / "opened.tmp") + "\"\nmv \"" +
                          (dir_ / "opened.tmp") + "\" \"" + (dir_ / "opened") + "\"\n");
    ::chmod(script.c_str(), 0755);
    opener_.emplace(defaultAppSeam(), DefaultAppSeam{script});
  }
  ~FileActions() override {
    // A script still running would write into the test's folder while it is removed, and would be
    // counted in the next test.
    waitFor([] {
      reapLaunchedPrograms();
      return launchedProgramCount() == 0;
    });
    opener_.reset();
  }

  // Selects the one hit of `path`.
  void selectPath(const std::string& path) {
    SearchHit hit;
    hit.path = path;
    g_results.hits = {hit};
    g_results.selected = 0;
  }

  // The arguments of the next opener run, once it has finished.
  std::vector<std::string> opened() {
    const std::string file = dir_ / "opened";
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(file); }));
    const std::string bytes = readFile(file);
    // Removed so that another call waits for the next run instead of reading this one again.
    std::filesystem::remove(file);
    return splitArguments(bytes);
  }

  // The stand-in opener, put in for each test.
  std::optional<ScopedSeam<DefaultAppSeam>> opener_;
};

TEST_F(FileActions, OpenPassesThePathAsOneArgumentWithoutAShell) {
  const std::string nasty = dir_ / "a b; $(touch pwned) 'q' \"d\"\nx.txt";
  selectPath(nasty);
  openHit();
  EXPECT_EQ(opened(), std::vector<std::string>{nasty});
  EXPECT_FALSE(std::filesystem::exists(dir_ / "cwd/pwned"));
}

TEST_F(FileActions, OpenFolderOpensTheContainingFolder) {
  selectPath("/srv/data/report.txt");
  openHitFolder();
  EXPECT_EQ(opened(), std::vector<std::string>{"/srv/data"});
}

TEST_F(FileActions, ARelativePathCannotReadAsAnOption) {
  // An opener would take the leading dashes for an option; "./" in front names the same file and
  // reads as a path.
  selectPath("--help");
  openHit();
  EXPECT_EQ(opened(), std::vector<std::string>{"./--help"});
}

TEST_F(FileActions, NothingHappensWithoutASelection) {
  g_results.selected = -1;
  openHit();
  openHitFolder();
  EXPECT_EQ(launchedProgramCount(), 0u);
}

TEST_F(FileActions, LaunchedProgramsAreReapedOnceEnded) {
  selectPath("/srv/a.txt");
  openHit();
  opened();
  EXPECT_TRUE(waitFor([] {
    reapLaunchedPrograms();
    return launchedProgramCount() == 0;
  }));
}

TEST_F(FileActions, AMissingOpenerIsNoFailureOfTheProgram) {
  ScopedSeam<DefaultAppSeam> missing(defaultAppSeam(), DefaultAppSeam{dir_ / "no-such-program"});
  selectPath("/srv/a.txt");
  openHit();
  // Nothing is reaped before this check: a failed launch must not be counted at all.
  EXPECT_EQ(launchedProgramCount(), 0u);
}

TEST_F(FileActions, CopyPathPutsUtf8OnTheClipboard) {
  ImGui::CreateContext();
  selectPath("/srv/caf\xC3\xA9/\xFFname.txt");
  copyHitPath();
  // C3 A9 is valid UTF-8 and stays; FF occurs in no UTF-8 text and becomes U+FFFD, the bytes EF BF
  // BD.
  EXPECT_STREQ(ImGui::GetClipboardText(), "/srv/caf\xC3\xA9/\xEF\xBF\xBDname.txt");
  ImGui::DestroyContext();
}

TEST(FolderOfPath, Table) {
  struct Case {
    const char* path;
    const char* folder;
  };
  const Case cases[] = {
      {"/a/b/c.txt", "/a/b"},
      {"/c.txt", "/"},
      {"c.txt", "c.txt"},             // no separator: the path itself
      {"/a/back\\slash.txt", "/a"},   // a backslash is part of a name here
      {"/a/b/", "/a/b"},
  };
  for (const Case& c : cases) EXPECT_EQ(folderOfPath(c.path), c.folder) << c.path;
}

}  // namespace
