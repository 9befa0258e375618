#pragma once

// The process's environment: variables, the user's folders, the data folder
// where the index lives, and facts about the process and machine.

#include "platform/native_path.h"

// The value of an environment variable; empty when it is not set.
NativeString environmentVariable(const char* name);

// The user's home folder (the default root of a scan); empty when unknown.
NativeString homeFolder();

// The private data folder: $XDG_DATA_HOME/Tarnwick when that variable holds
// an absolute path, else $HOME/.local/share/Tarnwick (Windows:
// %LOCALAPPDATA%\Tarnwick). It is not created here.
NativeString dataFolder();

// Creates dataFolder() with its missing parents; the folder itself is made
// private to the user (0700). Returns true when it exists afterwards.
bool ensureDataFolder();

// The index database file, "index.sqlite" in dataFolder(). The desktop
// program, the command-line tool and the vault all take the path from here.
NativeString indexDatabasePath();

// True when the process runs with administrator rights (POSIX: euid 0).
bool isElevated();

// Logical processors the platform reports; 0 when it cannot tell.
unsigned processorCount();
