#pragma once

// What the desktop shell does for the program beyond files: opening a
// document with its default application, and starting the program again
// with administrator rights.

#include "platform/native_path.h"

// Opens the file or folder at the absolute `path` with its default
// application through the shell (Windows: ShellExecuteW with "open"),
// without waiting for it. False when the path is not absolute or the shell
// refused. On Linux the program runs the desktop's opener as a child process
// of its own (app/posix/launcher.cpp), and this returns false.
bool openWithShell(const NativeString& path);

// True where restartElevated() can work: the system lets the user allow a
// program to run with administrator rights (Windows).
bool elevatedRestartAvailable();

// Starts this program's executable again, without arguments, with
// administrator rights; the system asks the user first. When the new
// instance was started, asks this thread's window loop to end (the exit
// sequence then closes the index and locks the vault) and returns true;
// false when the user refused or the start failed, and nothing else
// happens. UI thread only.
bool restartElevated();
