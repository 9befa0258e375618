#pragma once

// The per-OS pieces of openWithDefaultApp (posix/ and win32/default_app.cpp);
// running the opener program and keeping its children is shared
// (default_app.cpp). For the platform layer only.

#include "platform/native_path.h"

// The desktop's program that opens a path given as its one argument
// ("xdg-open"); empty where the shell opens documents instead.
NativeString desktopOpener();

// Opens the file or folder at the absolute `path` with its default
// application through the shell (Windows: ShellExecuteW with "open"),
// without waiting for it. False when the path is not absolute, the shell
// refused, or the system has no such shell.
bool openWithShell(const NativeString& path);
