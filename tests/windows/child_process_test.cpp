// Child processes on Windows: arguments reach the child exactly (quoting),
// output is captured and bounded, exit codes, time limits, input files.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "windows_fixture.h"

namespace {

// tarnwick_args_echo.exe, built beside this test program.
NativeString echoProgram() { return joinPath(testProgramFolder(), L"tarnwick_args_echo.exe"); }

std::string run(const std::vector<NativeString>& args, ChildSpec spec = ChildSpec()) {
  spec.argv = {echoProgram()};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.captureOutput = true;
  ChildProcess child;
  EXPECT_TRUE(child.start(spec));
  EXPECT_TRUE(child.wait());
  EXPECT_TRUE(child.ended());
  return child.output();
}

TEST(WindowsChildProcess, ArgumentsArriveExactly) {
  const std::vector<std::string> args = {"plain",
                                         "two words",
                                         "",
                                         "quote\"inside",
                                         "trailing backslash\\",
                                         "back\\\\slashes\\\"quoted",
                                         "C:\\Program Files\\x\\",
                                         kCyrillicName + " " + kEmojiName,
                                         "%PATH% & | < > ^"};
  std::vector<NativeString> nativeArgs;
  std::string expected;
  for (const std::string& arg : args) {
    nativeArgs.push_back(native(arg));
    expected += arg + "\n";
  }
  EXPECT_EQ(run(nativeArgs), expected);
}

TEST(WindowsChildProcess, ExitCodesAndMissingPrograms) {
  ChildSpec spec;
  spec.argv = {echoProgram(), L"--exit=7"};
  ChildProcess child;
  ASSERT_TRUE(child.start(spec));
  EXPECT_FALSE(child.start(spec));  // one child per object
  ASSERT_TRUE(child.wait());
  EXPECT_EQ(child.exitCode(), 7);
  EXPECT_EQ(child.termSignal(), 0);
  EXPECT_FALSE(child.timedOut());

  ChildProcess missing;
  spec.argv = {L"C:\\no\\such\\program.exe"};
  EXPECT_FALSE(missing.start(spec));
  spec.argv = {L"tarnwick-no-such-program"};
  EXPECT_FALSE(missing.start(spec));
  EXPECT_FALSE(missing.started());
  EXPECT_TRUE(findProgram(L"tarnwick-no-such-program").empty());
  EXPECT_FALSE(findProgram(L"cmd").empty());  // found in PATH with its extension
}

TEST(WindowsChildProcess, OutputIsBoundedAndTheInputFileIsRead) {
  TempDir dir;
  writeFile(dir / "input.txt", std::string(10000, 'i'));
  ChildSpec spec;
  spec.inputFile = native(dir / "input.txt");
  spec.outputLimit = 100;
  spec.argv = {echoProgram()};
  spec.captureOutput = true;
  ChildProcess child;
  ASSERT_TRUE(child.start(spec));
  ASSERT_TRUE(child.wait());
  EXPECT_EQ(child.output(), std::string(100, 'i'));
  EXPECT_TRUE(child.outputTruncated());
  EXPECT_EQ(child.exitCode(), 0);

  ChildProcess refused;
  spec.inputFile = native(dir.path());  // a folder is no input file
  EXPECT_FALSE(refused.start(spec));
}

TEST(WindowsChildProcess, TheTimeLimitKillsAChild) {
  ChildSpec spec;
  spec.argv = {echoProgram(), L"--sleep"};
  spec.timeLimitMs = 300;
  spec.newSession = true;
  ChildProcess child;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(child.start(spec));
  ASSERT_TRUE(child.wait());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(child.timedOut());
  EXPECT_NE(child.termSignal(), 0);
  EXPECT_EQ(child.exitCode(), -1);
}

TEST(WindowsChildProcess, KillAndDestroyEndTheChild) {
  ChildSpec spec;
  spec.argv = {echoProgram(), L"--sleep"};
  {
    ChildProcess child;
    ASSERT_TRUE(child.start(spec));
    EXPECT_TRUE(child.poll());
    EXPECT_TRUE(child.running());
    child.kill();
    ASSERT_TRUE(child.wait());
    EXPECT_FALSE(child.running());
  }
  ChildProcess abandoned;
  ASSERT_TRUE(abandoned.start(spec));
  // The destructor kills and reaps it; the test would hang otherwise.
}

}  // namespace
