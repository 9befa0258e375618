#pragma once

// Finding a font file for the user interface through the system's font
// configuration (fontconfig on Linux).

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/native_path.h"

struct FontFile {
  NativeString path;  // empty when none was found
  int index = 0;      // face index inside a font collection file
};

// The system's preferred sans-serif font in TrueType outlines that has a
// glyph for every code point of `required` (pairs of first and last code
// point, inclusive). Empty path when there is none.
FontFile findSansSerifFont(const std::vector<std::pair<uint32_t, uint32_t>>& required);
