// A child started to die with its parent goes when the parent is killed;
// an ordinary child (a document viewer the user opened) stays.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "support/orphans.h"
#include "support/test_files.h"

namespace {

// A stand-in for a long conversion: writes its process id, then sleeps
// under that same id.
std::string sleeperScript(const std::string& pidFile) {
  return "echo $$ >'" + pidFile + ".tmp' && mv '" + pidFile + ".tmp' '" + pidFile + "' && exec sleep 300";
}

TEST(ChildProcessParentDeath, OnlyAChildStartedToDieWithItsParentGoesWhenTheParentIsKilled) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool dies;
  };
  const Case cases[] = {
      {"dies with its parent", {"--die-with-parent"}, true},
      {"dies with its parent from a session of its own", {"--die-with-parent", "--own-session"}, true},
      {"outlives its parent", {}, false},
      {"outlives its parent from a session of its own", {"--own-session"}, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const ScopedSubreaper adopter;  // the orphaned child comes to this process
    const std::string pidFile = dir / "child.pid";
    ChildSpec spec;
    spec.argv = {TARNWICK_CHILD_STARTER};
    spec.argv.insert(spec.argv.end(), c.options.begin(), c.options.end());
    spec.argv.insert(spec.argv.end(), {"/bin/sh", "-c", sleeperScript(pidFile)});
    ChildProcess parent;
    ASSERT_TRUE(parent.start(spec)) << c.name;
    const pid_t child = awaitPidFile(pidFile);
    ASSERT_GT(child, 0) << c.name;

    parent.kill();
    ASSERT_TRUE(parent.wait()) << c.name;
    EXPECT_EQ(parent.termSignal(), SIGKILL) << c.name;
    if (c.dies) {
      const int status = awaitEnd(child);
      EXPECT_TRUE(status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
    } else {
      EXPECT_TRUE(stillRunning(child)) << c.name;
      ::kill(child, SIGKILL);
      awaitEnd(child);
    }
  }
}

}  // namespace
