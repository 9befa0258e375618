// Child processes on Windows: arguments reach the child exactly (quoting),
// output is captured and bounded, exit codes, time limits, input files, and
// a child started to die with its parent goes when the parent is killed.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/child_process.h"
#include "platform/win32/windows_api.h"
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

// The process id a child wrote into `path`; waits for it up to a generous
// hang guard. 0 when none came.
DWORD awaitPidFile(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = readFile(path);
    if (!text.empty()) return static_cast<DWORD>(std::stoul(text));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

TEST(WindowsChildProcess, OnlyAChildStartedToDieWithItsParentGoesWhenTheParentIsKilled) {
  for (const bool dieWithParent : {true, false}) {
    SCOPED_TRACE(dieWithParent ? "dies with its parent" : "outlives its parent");
    TempDir dir;
    const std::string pidFile = dir / "child.pid";
    ChildSpec spec;
    spec.argv = {joinPath(testProgramFolder(), L"tarnwick_child_starter.exe")};
    if (dieWithParent) spec.argv.push_back(L"--die-with-parent");
    spec.argv.insert(spec.argv.end(), {echoProgram(), native("--pid-file=" + pidFile), L"--sleep"});
    ChildProcess parent;
    ASSERT_TRUE(parent.start(spec));
    const DWORD pid = awaitPidFile(pidFile);
    ASSERT_NE(pid, 0u);
    const HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    ASSERT_NE(child, nullptr);
    parent.kill();  // the parent alone: it runs in no job of its own
    ASSERT_TRUE(parent.wait());
    if (dieWithParent) {
      // A hang guard, well below the minute the child would sleep.
      EXPECT_EQ(WaitForSingleObject(child, 30000), WAIT_OBJECT_0);
    } else {
      EXPECT_EQ(WaitForSingleObject(child, 0), static_cast<DWORD>(WAIT_TIMEOUT));
      TerminateProcess(child, 1);
    }
    CloseHandle(child);
  }
}

}  // namespace
