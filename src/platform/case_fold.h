#pragma once

// Case folding of native strings, in one place for every caller that
// compares names without regard to case (skip lists, extensions, the kind
// rules).

#include "platform/native_path.h"

// `s` with every code unit folded to lower case on its own: ASCII letters
// only on POSIX, where a name is bytes of no known encoding (so bytes of
// multi-byte sequences and invalid bytes stay as they are); towlower per
// UTF-16 unit on Windows. Any thread.
NativeString toLower(NativeStringView s);
