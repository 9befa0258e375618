#include "platform/desktop_shell.h"

// The Linux program opens documents by running the desktop's opener as a
// child process it keeps track of (app/posix/launcher.cpp), and has no elevated
// restart: running a desktop program as root is not something to offer.

bool openWithShell(const NativeString& /*path*/) { return false; }

bool elevatedRestartAvailable() { return false; }

bool restartElevated() { return false; }
