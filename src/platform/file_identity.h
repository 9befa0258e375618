#pragma once

// Telling whether two paths name the same file or folder.

#include "platform/native_path.h"

// True when both paths exist and name the same file or folder (links
// followed), however they are spelled.
bool sameFile(const NativeString& a, const NativeString& b);
