#pragma once

// Opening files and folders with the desktop's default application
// (xdg-open on Linux), without a shell and without blocking the caller.
// Every launched program is kept until it has ended and is then reaped by
// its own process id. UI thread only.

#include <cstddef>

#include "platform/native_path.h"

// Starts the opener with `path` as its one argument. A path that does not
// begin with a separator is given as "./path", so that it can never read as
// an option or a URL. False when the opener could not be started.
bool openWithDefaultApp(const NativeString& path);

// Reaps the launched programs that have ended. Never blocks; called every
// frame.
void reapLaunchedPrograms();

// Launched programs not yet reaped.
size_t launchedProgramCount();

// At exit: lets the programs still running go on (a viewer the user opened
// stays open); the system reaps them once this process has ended.
void releaseLaunchedPrograms();

// The program that opens a path with its default application; "xdg-open"
// unless a test points it elsewhere.
void setOpenerProgram(const NativeString& program);
