#pragma once

// Opening files and folders with the desktop's default application, without
// a shell and without blocking the caller. On Linux the desktop's opener
// (xdg-open) runs as a child process of its own, kept until it has ended and
// then reaped by its own process id; on Windows the shell starts the
// application (ShellExecuteW) and keeps no tie to it, so there is nothing to
// keep or reap. UI thread only.

#include <cstddef>

#include "platform/native_path.h"

// Opens the file or folder at `path`. A stand-in or desktop opener program
// gets the path as its one argument; a path that does not begin with a
// separator is given as "./path", so that it can never read as an option or
// a URL. The shell is handed absolute paths only. False when nothing could
// be started.
bool openWithDefaultApp(const NativeString& path);

// Reaps the launched programs that have ended. Never blocks; called every
// frame.
void reapLaunchedPrograms();

// Launched programs not yet reaped.
size_t launchedProgramCount();

// At exit: lets the programs still running go on (a viewer the user opened
// stays open); the system reaps them once this process has ended.
void releaseLaunchedPrograms();

// Test seam (common/test_seam.h): `opener`, when not empty, is the program
// run with the path instead of the system's own way of opening it (on
// Windows as well), a stand-in that records what it was given.
struct DefaultAppSeam {
  NativeString opener;
};
DefaultAppSeam& defaultAppSeam();
