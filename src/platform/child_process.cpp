// The shared part of ChildProcess: the program search, output kept up to
// its limit, the deadline, polling and waiting. Starting, reading the pipe,
// reaping and killing are the per-OS primitives (posix/ and
// win32/child_process.cpp).

#include "platform/child_process.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/child_process_os.h"

namespace {

// One read of a child's output; a pipe holds 64 KiB by default.
constexpr size_t kReadChunk = 64 * 1024;

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

NativeString findProgram(const NativeString& name) {
  if (name.empty()) return NativeString();
  if (std::any_of(name.begin(), name.end(), isPathSeparator)) return name;
  const NativeString searchPath = programSearchPath();
  size_t begin = 0;
  while (begin <= searchPath.size()) {
    size_t end = searchPath.find(kProgramSearchSeparator, begin);
    if (end == NativeString::npos) end = searchPath.size();
    const NativeString dir = searchPath.substr(begin, end - begin);
    // Never run programs from wherever the user happens to be.
    if (isSearchableFolder(dir)) {
      NativeString found = programInFolder(dir, name);
      if (!found.empty()) return found;
    }
    begin = end + 1;
  }
  return NativeString();
}

ChildProcess::~ChildProcess() {
  if (running()) {
    kill();
    reap(/*block=*/true);
  }
  closeOutput();
  dropProcess();
}

bool ChildProcess::start(const ChildSpec& spec) {
  if (started() || spec.argv.empty()) return false;
  const NativeString program = findProgram(spec.argv[0]);
  if (program.empty() || !launch(program, spec)) return false;
  ended_ = false;
  newSession_ = spec.newSession;
  outputLimit_ = spec.outputLimit;
  deadlineMs_ = spec.timeLimitMs > 0 ? steadyMs() + spec.timeLimitMs : 0;
  return true;
}

void ChildProcess::keepOutput(const char* bytes, size_t size) {
  const size_t room = output_.size() < outputLimit_ ? outputLimit_ - output_.size() : 0;
  const size_t keep = std::min(room, size);
  output_.append(bytes, keep);
  if (keep < size) truncated_ = true;
}

void ChildProcess::readOutput(bool untilEnd) {
  if (outFd_ < 0) return;
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    const int64_t got = readPipe(buffer.data(), buffer.size(), untilEnd);
    if (got == 0) return;
    if (got < 0) {
      closeOutput();
      return;
    }
    keepOutput(buffer.data(), static_cast<size_t>(got));
  }
}

bool ChildProcess::poll() {
  if (!running()) return false;
  readOutput(/*untilEnd=*/false);
  reap(/*block=*/false);
  if (!ended_ && deadlineMs_ > 0 && steadyMs() >= deadlineMs_) {
    timedOut_ = true;
    kill();
  }
  if (ended_) {
    // Everything the child wrote is in the pipe now. Whatever it started
    // may still hold the pipe open, so read what is there and stop.
    readOutput(/*untilEnd=*/false);
    closeOutput();
  }
  return !ended_;
}

bool ChildProcess::wait() {
  if (!started()) return false;
  while (poll()) {
    if (outFd_ >= 0) {
      readOutput(/*untilEnd=*/true);
    } else {
      waitSlice();
    }
  }
  return true;
}

void ChildProcess::release() {
  dropProcess();
  process_ = -1;
  closeOutput();
}
