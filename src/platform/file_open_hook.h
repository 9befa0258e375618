#pragma once

// The call before each open that tests replace through fileReadSeam(), for
// the file readers of every platform. Internal to the platform layer.

#include "platform/file_read.h"

// Calls the live table's beforeOpen with `path`.
void runFileOpenHook(const NativeString& path);
