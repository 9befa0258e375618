#pragma once

// The hook tests installed with setFileOpenHook, for the file readers of
// every platform. Internal to the platform layer.

#include "platform/file_read.h"

// Calls the hook in force, if any, with `path`.
void runFileOpenHook(const NativeString& path);
