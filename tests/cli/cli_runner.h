#pragma once

// Running the built tarnwick-cli in tests: a private data folder and home
// (never the real ones), standard input from a string, both outputs
// captured, and a time limit.

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

struct CliResult {
  int exitCode = -1;  // the exit status, or 128 + signal when killed
  bool killedBySignal = false;  // ended by a signal's default action, not by exit
  std::string out;
  std::string err;
  bool timedOut = false;
};

// The environment a run sees: the test's own, with HOME and XDG_DATA_HOME
// pointing into `home`.
struct CliEnvironment {
  std::string home;     // HOME
  std::string xdgData;  // XDG_DATA_HOME; the data folder is xdgData/Tarnwick
  std::string cwd;      // the child's current folder; empty: the test's
  std::string dataFolder() const { return xdgData + "/Tarnwick"; }
  std::string indexPath() const { return dataFolder() + "/index.sqlite"; }
  std::string vaultPath() const { return dataFolder() + "/vault.bin"; }
};

// A child process running tarnwick-cli, or any command line (`script` for a
// pseudo-terminal).
class CliProcess {
 public:
  CliProcess() = default;
  ~CliProcess();  // kills and reaps a child still running
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Starts `argv` (argv[0] a path) with `env`; `input` is written to its
  // standard input, which is then closed unless `keepInputOpen` (then it
  // stays open, without more data, until wait() returns). False when it
  // cannot be started.
  bool start(const std::vector<std::string>& argv, const CliEnvironment& env, const std::string& input,
             bool keepInputOpen = false);
  // Sends `signal` to the child.
  void signal(int signal);
  // Collects the outputs until the child ends or `limit` passes (then it is
  // killed and timedOut set).
  CliResult wait(std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  int inFd_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
};

// The path of the binary under test.
std::string cliPath();

// Runs tarnwick-cli with `args` and waits for it (at most 120 s).
CliResult runCli(const std::vector<std::string>& args, const CliEnvironment& env, const std::string& input = "");
