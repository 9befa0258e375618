// The desktop's opener on Linux and the other free desktops: xdg-open, run
// as a child process (default_app.cpp). There is no shell to hand a path to.

#include "platform/default_app_os.h"

NativeString desktopOpener() { return "xdg-open"; }

bool openWithShell(const NativeString& /*path*/) { return false; }
