#include "platform/child_process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/child_process_os.h"
#include "platform/env.h"
#include "platform/posix/long_path.h"

extern char** environ;

namespace {

// Used when PATH is not set, as the shells do.
constexpr const char* kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";
// How long wait() sleeps between looks when the child has no output pipe.
constexpr auto kWaitSlice = std::chrono::milliseconds(10);
// Descriptors closed one by one in the child when close_range is missing.
constexpr int kMaxDescriptorsToClose = 65536;

// A descriptor that closes itself.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Moves a close-on-exec descriptor to 3 or above, so that the child's
// dup2 onto 0, 1 and 2 never meets one of its own sources there.
bool moveAboveStandardStreams(Fd& fd) {
  if (fd.get() > 2) return true;
  const int moved = ::fcntl(fd.get(), F_DUPFD_CLOEXEC, 3);
  if (moved < 0) return false;
  fd.reset(moved);
  return true;
}

// Opens a child's standard input file: a regular file only. The type is
// checked before the open, so a FIFO or device is never opened (that can
// block, or act on the device), and again on the descriptor, which must be
// the same file. Never follows a final link; leaves the access time alone
// where the kernel allows it (O_NOATIME needs ownership of the file).
bool openInputFile(const NativeString& path, Fd& out) {
  const ResolvedPath resolved(path);
  if (!resolved.ok()) return false;
  struct statx before {};
  if (::statx(resolved.dirFd(), resolved.rest(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO,
              &before) != 0 ||
      !S_ISREG(before.stx_mode)) {
    return false;
  }
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = openRetrying(resolved.dirFd(), resolved.rest(), kFlags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openRetrying(resolved.dirFd(), resolved.rest(), kFlags);
  Fd opened(fd);
  if (!opened) return false;
  struct stat after {};
  if (::fstat(opened.get(), &after) != 0 || !S_ISREG(after.st_mode) || after.st_ino != before.stx_ino ||
      major(after.st_dev) != before.stx_dev_major || minor(after.st_dev) != before.stx_dev_minor) {
    return false;
  }
  // The child gets ordinary blocking reads.
  const int flags = ::fcntl(opened.get(), F_GETFL);
  if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) return false;
  if (!moveAboveStandardStreams(opened)) return false;
  out.reset(opened.release());
  return true;
}

bool makePipe(Fd& readEnd, Fd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  readEnd.reset(fds[0]);
  writeEnd.reset(fds[1]);
  return moveAboveStandardStreams(readEnd) && moveAboveStandardStreams(writeEnd);
}

// Everything the child needs, prepared before fork: after fork only
// async-signal-safe calls are allowed (other threads may hold locks).
struct ChildSetup {
  const char* program;
  char* const* argv;
  int stdinFd;   // the input file or the null device
  int stdoutFd;  // the output pipe or the null device
  int stderrFd;  // the output pipe or the null device
  int reportFd;  // close-on-exec; receives errno when exec fails
  uint64_t memoryLimit;
  bool newSession;
  pid_t dieWithParent;  // the parent's process id, or 0
};

void closeFrom(int first, int last) {
  if (first > last) return;
  if (::close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
  for (int fd = first; fd <= last && fd < kMaxDescriptorsToClose; ++fd) ::close(fd);
}

[[noreturn]] void reportAndExit(int reportFd, int error) {
  (void)!::write(reportFd, &error, sizeof error);
  ::_exit(127);
}

[[noreturn]] void runChild(const ChildSetup& setup) {
  if (setup.dieWithParent != 0) {
    // The signal comes when the thread that forked ends, or the whole
    // process. A parent that died before this call is not signalled: the
    // child then has another parent already and goes at once.
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) reportAndExit(setup.reportFd, errno);
    if (::getppid() != setup.dieWithParent) ::_exit(127);
  }
  if (setup.newSession) ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // Handlers are reset by exec, but ignored signals stay ignored: give the
  // program the defaults it expects.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) ::sigaction(sig, &defaults, nullptr);

  if (::dup2(setup.stdinFd, 0) < 0 || ::dup2(setup.stdoutFd, 1) < 0 || ::dup2(setup.stderrFd, 2) < 0) {
    reportAndExit(setup.reportFd, errno);
  }
  if (setup.memoryLimit > 0) {
    const rlimit limit{static_cast<rlim_t>(setup.memoryLimit), static_cast<rlim_t>(setup.memoryLimit)};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // Nothing of this process leaks into the program but the report pipe,
  // which exec closes.
  closeFrom(3, setup.reportFd - 1);
  closeFrom(setup.reportFd + 1, kMaxDescriptorsToClose);
  ::execve(setup.program, setup.argv, environ);
  reportAndExit(setup.reportFd, errno);
}

bool isExecutableFile(const NativeString& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

NativeString programSearchPath() {
  NativeString searchPath = environmentVariable("PATH");
  if (searchPath.empty()) searchPath = kDefaultSearchPath;
  return searchPath;
}

bool isSearchableFolder(const NativeString& dir) { return !dir.empty() && dir.front() == '/'; }

NativeString programInFolder(const NativeString& dir, const NativeString& name) {
  NativeString candidate = joinPath(dir, name);
  return isExecutableFile(candidate) ? candidate : NativeString();
}

bool ChildProcess::launch(const NativeString& program, const ChildSpec& spec) {
  std::vector<char*> argv;
  argv.reserve(spec.argv.size() + 1);
  for (const NativeString& arg : spec.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  Fd nullFd(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!nullFd || !moveAboveStandardStreams(nullFd)) return false;
  Fd inputFd;
  if (!spec.inputFile.empty() && !openInputFile(spec.inputFile, inputFd)) return false;
  Fd outRead, outWrite;
  const bool capture = spec.captureOutput || spec.captureErrors;
  if (capture && !makePipe(outRead, outWrite)) return false;
  Fd reportRead, reportWrite;
  if (!makePipe(reportRead, reportWrite)) return false;

  const ChildSetup setup{program.c_str(),
                         argv.data(),
                         inputFd ? inputFd.get() : nullFd.get(),
                         spec.captureOutput ? outWrite.get() : nullFd.get(),
                         spec.captureErrors ? outWrite.get() : nullFd.get(),
                         reportWrite.get(),
                         spec.memoryLimitBytes,
                         spec.newSession,
                         spec.dieWithParent ? ::getpid() : 0};
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) runChild(setup);

  outWrite.reset();
  reportWrite.reset();
  int error = 0;
  if (retryInterrupted([&] { return ::read(reportRead.get(), &error, sizeof error); }) ==
      static_cast<ssize_t>(sizeof error)) {
    // exec failed: the child has already exited; reap it now.
    int status = 0;
    retryInterrupted([&] { return ::waitpid(pid, &status, 0); });
    return false;
  }

  process_ = pid;
  if (outRead) {
    const int flags = ::fcntl(outRead.get(), F_GETFL);
    ::fcntl(outRead.get(), F_SETFL, flags | O_NONBLOCK);
    outFd_ = outRead.release();
  }
  return true;
}

int64_t ChildProcess::readPipe(char* buffer, size_t size, bool wait) {
  for (;;) {
    const ssize_t got = ::read(outFd_, buffer, size);
    if (got > 0) return got;
    if (got == 0) return -1;  // every writer has closed its end
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;  // a read error: nothing more will come
    if (wait) {
      pollfd pfd{outFd_, POLLIN, 0};
      ::poll(&pfd, 1, static_cast<int>(kWaitSlice.count()));
    }
    return 0;
  }
}

void ChildProcess::closeOutput() {
  if (outFd_ >= 0) ::close(outFd_);
  outFd_ = -1;
}

void ChildProcess::reap(bool block) {
  if (process_ <= 0 || ended_) return;
  int status = 0;
  const pid_t child = static_cast<pid_t>(process_);
  const pid_t got = retryInterrupted([&] { return ::waitpid(child, &status, block ? 0 : WNOHANG); });
  if (got == 0) return;  // still running
  ended_ = true;
  if (got < 0) return;  // ECHILD: reaped elsewhere; the status is lost
  if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) termSignal_ = WTERMSIG(status);
}

void ChildProcess::waitSlice() { std::this_thread::sleep_for(kWaitSlice); }

void ChildProcess::kill() {
  if (!running()) return;
  const pid_t pid = static_cast<pid_t>(process_);
  // A child that has not yet called setsid has no group of its own.
  if (newSession_ && ::kill(-pid, SIGKILL) == 0) return;
  ::kill(pid, SIGKILL);
}

void ChildProcess::dropProcess() {}  // a process id holds nothing
