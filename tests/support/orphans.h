#pragma once

// Watching what becomes of a grandchild once its parent is gone: the test
// process adopts its orphaned descendants (Linux's child subreaper), so it
// can wait for one by its process id and see how it ended.

#include <sys/types.h>

#include <string>

// Makes this process the reaper of its orphaned descendants for the
// enclosing scope.
class ScopedSubreaper {
 public:
  ScopedSubreaper();
  ~ScopedSubreaper();
  ScopedSubreaper(const ScopedSubreaper&) = delete;
  ScopedSubreaper& operator=(const ScopedSubreaper&) = delete;
};

// The process id a child wrote into `path` (written to a temporary name and
// renamed, so it is whole when it appears); waits for it up to a generous
// hang guard. -1 when none came.
pid_t awaitPidFile(const std::string& path);

// Waits for `pid` (a child, or an orphan adopted through ScopedSubreaper)
// to end, up to a generous hang guard, and reaps it. Its wait status, or -1
// when it did not end in time (it is then killed and reaped).
int awaitEnd(pid_t pid);

// True when `pid`, a child or adopted orphan, is still running (not ended,
// not yet reaped either).
bool stillRunning(pid_t pid);
