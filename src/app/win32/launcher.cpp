// Opening files and folders on Windows: the shell starts the default
// application (ShellExecuteW) and keeps no tie to it, so there is nothing
// to keep track of or reap. Implements app/launcher.h.

#include "app/launcher.h"

#include "platform/desktop_shell.h"

bool openWithDefaultApp(const NativeString& path) { return openWithShell(path); }

void reapLaunchedPrograms() {}

size_t launchedProgramCount() { return 0; }

void releaseLaunchedPrograms() {}

// The shell chooses the application; there is no opener program to set.
void setOpenerProgram(const NativeString& /*program*/) {}
