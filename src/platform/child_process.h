#pragma once

// Running another program as a child process: without a shell (the
// arguments reach it exactly as given), without blocking the caller, and
// always reaped by its own process id, never by waiting on any child or by
// ignoring SIGCHLD, so no other part of the process loses a child's status.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/native_path.h"

// What to run and the bounds it runs under.
struct ChildSpec {
  // argv[0] is the program: a path when it holds a separator, else a name
  // looked up in PATH. The rest are its arguments, passed one by one.
  std::vector<NativeString> argv;
  // Standard output into output(); else it goes to the null device.
  bool captureOutput = false;
  // Standard error into output() as well; else it goes to the null device.
  bool captureErrors = false;
  // Bytes of output kept; what comes after is read and dropped so that the
  // child never blocks on a full pipe (outputTruncated() tells).
  size_t outputLimit = 1 << 20;
  // Wall-clock time after which the child is killed; 0 for none.
  int64_t timeLimitMs = 0;
  // Largest address space of the child, in bytes; 0 for none.
  uint64_t memoryLimitBytes = 0;
  // The child leads a session and process group of its own: Ctrl-C and
  // hang-ups aimed at this program's terminal do not reach it, and kill()
  // ends its whole group (what it started, too).
  bool newSession = false;
  // The child is killed when this process ends, however it ends (a crash
  // or SIGKILL included), so a helper never outlives the program that needs
  // its output. Linux: the parent-death signal, SIGKILL, bound to the
  // thread that starts the child (which must outlive it: the thread that
  // polls and waits does); Windows: a job object that kills what is in it
  // when its last handle closes. Such a child is also ended by release().
  bool dieWithParent = false;
  // Standard input from this file instead of the null device. It is opened
  // here, read-only, and only when it is a regular file reached without
  // following a final symbolic link (never a FIFO or a device), so the child
  // reads the very file that was checked, however the path changes
  // meanwhile. start() fails when it cannot be opened so. Empty: the null
  // device.
  NativeString inputFile;
};

// A file name under which a child opens its standard input again as a file
// of its own (seekable when the input is a regular file), for programs that
// take a file name and would read a stream whole into memory. Empty where
// the system has no such name.
#if defined(_WIN32)
inline constexpr NativeStringView kChildInputFileName{};
#else
inline constexpr NativeStringView kChildInputFileName = "/dev/stdin";
#endif

// One child process. Not shared between threads: the thread that starts it
// polls, waits for and kills it.
class ChildProcess {
 public:
  ChildProcess() = default;
  // Kills and reaps a child still running, unless it was released.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts the program. False, with nothing left running, when the program
  // cannot be found or started, or when this object already has a child.
  // The child's standard input is the null device unless the ChildSpec names an
  // input file.
  bool start(const ChildSpec& spec);

  // Never blocks: reads what output is waiting, enforces the time limit and
  // reaps the child when it has ended. True while it is still running.
  bool poll();

  // Blocks until the child has ended (the time limit still applies) and its
  // output has been read to the end. True when it ended; false when there
  // was no child.
  bool wait();

  // Sends SIGKILL (to its group with newSession). It is reaped by the next
  // poll() or wait().
  void kill();

  // Forgets a running child without killing it (unless it was started to
  // die with its parent). For programs that must outlive this one (a
  // document viewer the user opened) at exit: the system adopts and reaps
  // them once this process has ended.
  void release();

  bool started() const { return process_ > 0 || ended_; }
  bool running() const { return process_ > 0 && !ended_; }
  bool ended() const { return ended_; }
  // Exit status of a child that exited; -1 when it was ended by a signal,
  // or has not ended.
  int exitCode() const { return exitCode_; }
  // The signal that ended it, 0 when none did.
  int termSignal() const { return termSignal_; }
  bool timedOut() const { return timedOut_; }
  bool outputTruncated() const { return truncated_; }
  const std::string& output() const { return output_; }

 private:
  // Shared logic (child_process.cpp): output kept up to the limit, the
  // deadline, polling and waiting. The members below it are the per-OS
  // primitives (posix/ and win32/child_process.cpp).
  void readOutput(bool untilEnd);
  void keepOutput(const char* bytes, size_t size);

  // Starts `program` (already found) as `spec` says; sets process_ and, when
  // output is captured, outFd_ (non-blocking reads). False with nothing
  // left running.
  bool launch(const NativeString& program, const ChildSpec& spec);
  // One read from the output pipe into `buffer`: the bytes read; 0 when
  // none are waiting (after waiting up to one slice for some when `wait`);
  // -1 when no more will come (every writer closed its end, or an error).
  int64_t readPipe(char* buffer, size_t size, bool wait);
  void closeOutput();
  // Reaps the child when it has ended (waits for that when `block`),
  // recording how it ended.
  void reap(bool block);
  // Sleeps up to one slice, or until the child ends where the system can
  // wait for that.
  void waitSlice();
  // Lets go of what this object holds for the child besides the output
  // pipe, without ending it (the Windows process handle and job).
  void dropProcess();

  // The child as its system names it: the process id on POSIX, the process
  // handle on Windows; -1 before a start and after a release.
  int64_t process_ = -1;
  // Windows: the handle of the job object that carries the child's memory
  // limit and lets kill() end everything it started; 0 without one, and
  // always on POSIX.
  int64_t job_ = 0;
  int outFd_ = -1;
  bool ended_ = false;
  bool newSession_ = false;
  int exitCode_ = -1;
  int termSignal_ = 0;
  bool timedOut_ = false;
  bool truncated_ = false;
  size_t outputLimit_ = 0;
  int64_t deadlineMs_ = 0;  // steady-clock milliseconds; 0 for none
  std::string output_;
};

// The full path of the program `name` found in PATH (an executable regular
// file), or `name` itself when it holds a separator; empty when not found.
NativeString findProgram(const NativeString& name);
