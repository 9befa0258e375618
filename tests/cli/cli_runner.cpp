/*
 * Runs a child process with its three standard streams on pipes and turns its end into a
 * CliResult. start() forks, writes the whole input and keeps the reading ends; wait() drains both
 * outputs side by side, then reaps the child; signal() is for the time between the two. The
 * process id and the descriptors are the shared state, with -1 for none, which lets the destructor
 * clean up after any of these steps. runCli() is the whole path in one call.
 */
#include "cli/cli_runner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace {

std::vector<std::string> environmentFor(const CliEnvironment& env) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Inherited entries are dropped, not just followed by new ones: with two HOME entries a lookup
    // commonly takes the first, which would be the real home.
    if (text.rfind("HOME=", 0) == 0 || text.rfind("XDG_DATA_HOME=", 0) == 0) continue;
    out.push_back(text);
  }
  out.push_back("HOME=" + env.home);
  out.push_back("XDG_DATA_HOME=" + env.xdgData);
  return out;
}

// The pointers lead into the strings' own buffers, so `strings` must outlive the result and stay
// unchanged. The closing null is what execve needs to find the end.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string cliPath() { return TARNWICK_CLI_PATH; }

CliProcess::~CliProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeFd(inFd_);
  closeFd(outFd_);
  closeFd(errFd_);
}

bool CliProcess::start(const std::vector<std::string>& argv, const CliEnvironment& env, const std::string& input,
                       bool keepInputOpen) {
  int in[2];
  int out[2];
  int err[2];
  // Close-on-exec leaves the child only the copies that dup2 makes on 0, 1 and 2. Otherwise it
  // would hold the writing end of its own input and never see its end.
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return false;
  std::vector<std::string> args = argv;
  std::vector<std::string> envStrings = environmentFor(env);
  std::vector<char*> argPointers = pointersTo(args);
  std::vector<char*> envPointers = pointersTo(envStrings);

  pid_ = ::fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    // _exit leaves the test program's exit handlers and buffered output alone in the forked copy.
    if (!env.cwd.empty() && ::chdir(env.cwd.c_str()) != 0) ::_exit(126);
    ::execve(argPointers[0], argPointers.data(), envPointers.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The inputs of these tests are a few lines, far below a pipe's buffer.
  size_t written = 0;
  while (written < input.size()) {
    const ssize_t n = ::write(in[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += static_cast<size_t>(n);
  }
  if (keepInputOpen) {
    inFd_ = in[1];
  } else {
    ::close(in[1]);
  }
  outFd_ = out[0];
  errFd_ = err[0];
  return true;
}

void CliProcess::signal(int signal) {
  if (pid_ > 0) ::kill(pid_, signal);
}

CliResult CliProcess::wait(std::chrono::milliseconds limit) {
  CliResult result;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  while (outFd_ >= 0 || errFd_ >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid_, SIGKILL);
      break;
    }
    // poll skips negative descriptors, so a stream already closed keeps its place here and index 0
    // stays standard output.
    pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up also sets revents; the read then returns 0 and the stream is closed.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      } else {
        closeFd(i == 0 ? outFd_ : errFd_);
      }
    }
  }
  closeFd(inFd_);
  closeFd(outFd_);
  closeFd(errFd_);
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
    // A child killed by SIGINT gives 128 + 2 = 130, the same as one that exits with 130 itself;
    // killedBySignal tells them apart.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.killedBySignal = WIFSIGNALED(status);
  }
  // The id is reaped and may be reused, so the destructor must not signal it.
  pid_ = -1;
  return result;
}

CliResult runCli(const std::vector<std::string>& args, const CliEnvironment& env, const std::string& input) {
  std::vector<std::string> argv = {cliPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  CliProcess process;
  if (!process.start(argv, env, input)) return CliResult();
  return process.wait(std::chrono::seconds(120));
}
