#pragma once

// The per-OS watching behind systemChangeSource (posix/change_source.cpp:
// inotify; win32/change_source.cpp: ReadDirectoryChangesW), as the calls
// of ChangeSourceAccess (change_source.h) describe them; the access table is
// put together once (change_source.cpp). For the platform layer only.

#include <atomic>
#include <span>
#include <vector>

#include "platform/change_source.h"

ChangeSourceHandle openSystemChangeSource(std::span<const WatchedTree> trees, const std::atomic<bool>& stop,
                                          WakeSignal& wake);
bool waitSystemChangeSource(ChangeSourceHandle handle, std::vector<ChangeEvent>& out, int timeoutMs);
void closeSystemChangeSource(ChangeSourceHandle handle);
