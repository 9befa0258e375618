/*
 * Checks how arguments become a CommandLine and how that is applied to the application's global
 * state. The table calls the parser alone, while the ApplyCommandLine tests pass its result to
 * applyCommandLine and look at the root, the pending scan request and the scan itself. Those tests
 * rely on AppTest to reset the globals around each one.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/index_control.h"
#include "app_fixture.h"

namespace {

using app_test::AppTest;

// rootGiven is kept apart from root because "--root=" gives a root that is empty, which differs
// from giving none.
struct CommandLineCase {
  const char* name;
  std::vector<NativeString> args;
  bool rootGiven;
  const char* root;
  bool scan;
};

class CommandLineTable : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, Parses) {
  const CommandLineCase& c = GetParam();
  const CommandLine parsed = parseCommandLine(c.args);
  EXPECT_EQ(parsed.rootGiven, c.rootGiven);
  EXPECT_EQ(parsed.root, c.root);
  EXPECT_EQ(parsed.scan, c.scan);
}

// Only the first equals sign separates option from value, so "--root=/a=b c" yields "/a=b c". Each
// row's name becomes part of its test's name, so it must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    All, CommandLineTable,
    ::testing::Values(
        CommandLineCase{"none", {}, false, "", false},
        CommandLineCase{"root", {"--root=/data/x"}, true, "/data/x", false},
        CommandLineCase{"emptyRoot", {"--root="}, true, "", false},
        CommandLineCase{"lastRootWins", {"--root=/a", "--root=/b"}, true, "/b", false},
        CommandLineCase{"rootKeepsEquals", {"--root=/a=b c"}, true, "/a=b c", false},
        CommandLineCase{"scanAfterRoot", {"--root=/a", "--scan"}, true, "/a", true},
        CommandLineCase{"scanBeforeRoot", {"--scan", "--root=/a"}, true, "/a", true},
        CommandLineCase{"ignored", {"--Root=/x", "-root=/x", "--root", "--SCAN", "--scan=1", "x"}, false, "", false},
        CommandLineCase{"nonUtf8Root", {"--root=/d/\xff\xfe"}, true, "/d/\xff\xfe", false}),
    [](const ::testing::TestParamInfo<CommandLineCase>& row) { return std::string(row.param.name); });

class ApplyCommandLine : public AppTest {};

TEST_F(ApplyCommandLine, RootGoesIntoBothFormsAndTheScanWaitsForTheIndex) {
  setRoot("/home/u");
  // The fixture has created this folder, so the scan started below has a real place to walk.
  const std::string root = dir_ / "home";
  applyCommandLine(parseCommandLine({"--scan", "--root=" + root}));
  EXPECT_EQ(g_scanChoices.root, root);
  EXPECT_STREQ(g_scanChoices.rootUtf8, root.c_str());
  EXPECT_TRUE(g_launch.scanRequested);

  // Nothing starts before the index is ready...
  startRequestedScan();
  EXPECT_TRUE(g_launch.scanRequested);
  EXPECT_EQ(g_state.startedAt, 0);
  // ...and it starts once, on the first frame at which it is.
  ASSERT_TRUE(ensureData());
  startRequestedScan();
  EXPECT_FALSE(g_launch.scanRequested);
  EXPECT_GT(g_state.startedAt, 0);
  // The scan has to end before the fixture resets the state and its temporary folder goes.
  ASSERT_TRUE(app_test::waitFor([] { return !g_state.running; }));
}

TEST_F(ApplyCommandLine, NoArgumentsKeepTheHomeRootAndStartNothing) {
  setRoot("/home/u");
  applyCommandLine(parseCommandLine({}));
  EXPECT_EQ(g_scanChoices.root, "/home/u");
  EXPECT_FALSE(g_launch.scanRequested);
}

TEST_F(ApplyCommandLine, EmptyRootEmptiesTheBox) {
  setRoot("/home/u");
  applyCommandLine(parseCommandLine({"--root="}));
  EXPECT_EQ(g_scanChoices.root, "");
  EXPECT_STREQ(g_scanChoices.rootUtf8, "");
}

TEST(RootBuffer, ALongRootIsCutAtACharacterBoundary) {
  // 1022 ASCII bytes, then a two-byte character that does not fit whole.
  const std::string root = std::string(1022, 'a') + "\xC3\xA9" + "tail";
  // The buffer keeps 1023 bytes of text: 1022 + 2 is one too many, so the whole character goes and
  // 1022 remain.
  setRoot(root);
  EXPECT_EQ(std::string(g_scanChoices.rootUtf8), std::string(1022, 'a'));
  setRoot(std::string(1023, 'b') + "c");
  EXPECT_EQ(std::string(g_scanChoices.rootUtf8), std::string(1023, 'b'));
  // No fixture resets the state here, so the root is emptied by hand for the tests that follow.
  setRoot("");
}

}  // namespace
