/*
 * Starts real children, mostly small /bin/sh scripts, and checks what the parent learns of them:
 * captured bytes, exit code or signal, the effect of limits and kills, and that nothing is left
 * unreaped. A test fills a ChildSpec, starts it, and drives the child with wait or poll before it
 * reads the results. Some tests look a pid up under /proc to see whether the process is really
 * gone. The last test covers the program search with its own PATH.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/test_files.h"

namespace {

// The script travels as one argument, so only the shell interprets its quoting. Tests adjust the
// returned spec before start to add a limit or capture the other stream.
ChildSpec shell(const std::string& script) {
  ChildSpec spec;
  spec.argv = {"/bin/sh", "-c", script};
  spec.captureOutput = true;
  return spec;
}

TEST(ChildProcess, CapturesOutputAndTheExitCode) {
  ChildProcess child;
  ASSERT_TRUE(child.start(shell("printf 'out'; printf 'err' >&2; exit 3")));
  EXPECT_TRUE(child.wait());
  EXPECT_EQ(child.output(), "out");  // standard error goes to the null device
  EXPECT_EQ(child.exitCode(), 3);
  EXPECT_EQ(child.termSignal(), 0);
  EXPECT_FALSE(child.running());
}

TEST(ChildProcess, CapturesStandardErrorWhenAsked) {
  ChildSpec spec = shell("printf 'err' >&2");
  spec.captureOutput = false;
  spec.captureErrors = true;
  ChildProcess child;
  ASSERT_TRUE(child.start(spec));
  child.wait();
  EXPECT_EQ(child.output(), "err");
}

TEST(ChildProcess, ArgumentsArriveUnchangedWithoutAShell) {
  ChildSpec spec;
  // printf repeats its format for each remaining argument, so every argument ends in a bar and the
  // empty one shows as two bars in a row.
  spec.argv = {"printf", "%s|", "a b", "$(echo no)", "", "'q'"};
  spec.captureOutput = true;
  ChildProcess child;
  ASSERT_TRUE(child.start(spec));
  child.wait();
  EXPECT_EQ(child.output(), "a b|$(echo no)||'q'|");
}

TEST(ChildProcess, OutputBeyondTheLimitIsReadAndDropped) {
  ChildSpec spec = shell("head -c 1000000 /dev/zero; exit 0");
  spec.outputLimit = 1000;
  ChildProcess child;
  ASSERT_TRUE(child.start(spec));
  ASSERT_TRUE(child.wait());
  EXPECT_EQ(child.output().size(), 1000u);
  EXPECT_TRUE(child.outputTruncated());
  EXPECT_EQ(child.exitCode(), 0);  // it never blocked on a full pipe
}

TEST(ChildProcess, TheTimeLimitKillsIt) {
  ChildSpec spec = shell("sleep 30");
  // 200 ms against a sleep of 30 s: the ten-second bound below tells a kill from a natural end.
  spec.timeLimitMs = 200;
  ChildProcess child;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(child.start(spec));
  ASSERT_TRUE(child.wait());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(child.timedOut());
  EXPECT_EQ(child.termSignal(), SIGKILL);
  EXPECT_EQ(child.exitCode(), -1);
}

TEST(ChildProcess, KillInItsOwnSessionEndsWhatItStartedToo) {
  TempDir dir;
  // The background sleep's pid ($!) reaches the test through the file. The shell's own wait keeps
  // it alive, so the kill finds both processes running.
  ChildSpec spec = shell("sleep 30 & echo $! > '" + (dir / "grandchild") + "'; wait");
  spec.newSession = true;
  ChildProcess child;
  ASSERT_TRUE(child.start(spec));
  const std::string pidFile = dir / "grandchild";
  // One deadline serves both loops. If no pid has arrived by then, stoi throws on the empty text
  // and the test fails.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (readFile(pidFile).empty() && std::chrono::steady_clock::now() < deadline) child.poll();
  const int grandchild = std::stoi(readFile(pidFile));
  child.kill();
  child.wait();
  // The grandchild was killed with the group (its parent reaps it, or init).
  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A killed process keeps its /proc entry until it is reaped, so state Z, which follows the
    // name's closing parenthesis in stat, counts as gone too.
    gone = !std::filesystem::exists("/proc/" + std::to_string(grandchild)) ||
           readFile("/proc/" + std::to_string(grandchild) + "/stat").find(") Z") != std::string::npos;
  }
  EXPECT_TRUE(gone);
}

TEST(ChildProcess, TheMemoryLimitHolds) {
  // The shell keeps the whole text in memory: 1 KB fits in 64 MiB of
  // address space, 200 MB does not.
  const auto run = [](const char* bytes) {
    // Shell variables cannot hold NUL bytes; tr turns them into letters so that the text really
    // takes up memory.
    ChildSpec spec = shell(std::string("x=$(head -c ") + bytes + " /dev/zero | tr '\\0' a); echo survived");
    spec.memoryLimitBytes = 64u << 20;
    ChildProcess child;
    EXPECT_TRUE(child.start(spec));
    child.wait();
    return child.output();
  };
  EXPECT_EQ(run("1000"), "survived\n");
  EXPECT_EQ(run("200000000").find("survived"), std::string::npos);
}

TEST(ChildProcess, AProgramThatCannotRunIsAFailedStart) {
  ChildProcess missing;
  ChildSpec spec;
  spec.argv = {"tarnwick-no-such-program"};
  EXPECT_FALSE(missing.start(spec));
  EXPECT_FALSE(missing.started());

  TempDir dir;
  writeFile(dir / "not-executable", "#!/bin/sh\n");
  ChildProcess refused;
  // Unlike the tool in the FindProgram test, this file is never given execute permission.
  spec.argv = {dir / "not-executable"};
  EXPECT_FALSE(refused.start(spec));

  ChildProcess empty;
  EXPECT_FALSE(empty.start(ChildSpec{}));
}

TEST(ChildProcess, OneChildPerObject) {
  ChildProcess child;
  ASSERT_TRUE(child.start(shell("exit 0")));
  // The first child may already have exited here; the second start must be refused all the same.
  EXPECT_FALSE(child.start(shell("exit 0")));
  child.wait();
}

TEST(ChildProcess, PollNeverBlocksAndTheDestructorKillsAndReaps) {
  int pid = 0;
  {
    ChildProcess child;
    // exec keeps the shell's pid, so the number echoed is that of the sleep, the object's direct
    // child.
    ASSERT_TRUE(child.start(shell("echo $$; exec sleep 30")));
    // A poll that blocked until the child ended would take 30 s and break the ten-second bound.
    const auto start = std::chrono::steady_clock::now();
    while (child.output().empty()) EXPECT_TRUE(child.poll());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    pid = std::stoi(child.output());
  }
  // Reaped by its own pid: no zombie is left behind.
  EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(ChildProcess, OtherChildrenOfTheProcessKeepTheirStatus) {
  // Two children at once; each object reaps only its own.
  ChildProcess first;
  ChildProcess second;
  ASSERT_TRUE(first.start(shell("exit 4")));
  ASSERT_TRUE(second.start(shell("exit 5")));
  // Waited for in the reverse order of starting: a wait that took any child's status could collect
  // the 4 meant for the first.
  second.wait();
  first.wait();
  EXPECT_EQ(first.exitCode(), 4);
  EXPECT_EQ(second.exitCode(), 5);
}

TEST(FindProgram, SearchesPathButNeverTheCurrentFolder) {
  TempDir dir;
  writeFile(dir / "bin/tool", "#!/bin/sh\n");
  std::filesystem::permissions(dir / "bin/tool", std::filesystem::perms::owner_all);
  // The leading colon makes an empty PATH entry, which by convention means the current folder; the
  // search has to pass over it and still reach bin.
  ScopedEnv path("PATH", (":" + (dir / "bin")).c_str());
  EXPECT_EQ(findProgram("tool"), dir / "bin/tool");
  EXPECT_EQ(findProgram("no-such-tool"), "");
  EXPECT_EQ(findProgram("/bin/sh"), "/bin/sh");
  {
    // The tool now lies in the current folder and PATH has only empty entries, so a search that
    // honoured them would find it.
    ScopedCurrentDir cwd(dir / "bin");
    ScopedEnv onlyEmpty("PATH", ":");
    EXPECT_EQ(findProgram("tool"), "");
  }
}

}  // namespace
