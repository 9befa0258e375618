#pragma once

// Starting the program again with administrator rights through the
// desktop shell. (Opening documents with their default application is
// default_app.h.)

#include "platform/native_path.h"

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
