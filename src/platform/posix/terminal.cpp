#include "platform/terminal.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal_os.h"
#include "platform/termination.h"

namespace {

int descriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return STDIN_FILENO;
    case StandardStream::kOutput:
      return STDOUT_FILENO;
    case StandardStream::kError:
      return STDERR_FILENO;
  }
  return -1;
}

// Turns echo off on a terminal for its lifetime and restores the previous
// settings on every path. Does nothing when the descriptor is no terminal.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the user still sees the Enter
    active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
  }
  ~EchoOff() {
    if (active_) ::tcsetattr(fd_, TCSAFLUSH, &saved_);
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

// One byte of standard input. An interrupted read is tried again unless a
// termination signal interrupted it.
ByteRead readStandardInputByte(void* /*context*/, char& byte) {
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
    if (n < 0) {
      if (errno == EINTR && terminationSignal() == 0) continue;
      return errno == EINTR ? ByteRead::kInterrupted : ByteRead::kFailed;
    }
    if (terminationSignal() != 0) return ByteRead::kInterrupted;
    return n == 0 ? ByteRead::kEnd : ByteRead::kByte;
  }
}

}  // namespace

bool isTerminal(StandardStream stream) { return ::isatty(descriptorOf(stream)) == 1; }

int terminalColumns(StandardStream stream) {
  winsize size{};
  if (::ioctl(descriptorOf(stream), TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

LineResult readInputLine(std::string& line, size_t maxBytes, bool hideTyping) {
  line.clear();
  line.reserve(maxBytes + 1);
  const bool hide = hideTyping && ::isatty(STDIN_FILENO) == 1;
  EchoOff echoOff(hide ? STDIN_FILENO : -1);
  return readByteLine(line, maxBytes, readStandardInputByte, nullptr);
}
