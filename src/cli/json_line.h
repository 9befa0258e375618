#pragma once

// Search hits as JSON Lines: one object per line.

#include <string>
#include <string_view>

#include "index/search_hit.h"

// `text` as a JSON string literal with its quotes. Invalid UTF-8 becomes
// U+FFFD (the index keeps the raw bytes; only the output is mended); quote,
// backslash and control characters are escaped.
std::string jsonString(std::string_view text);

// {"id":…,"path":…,"name":…,"ext":…,"kind":…,"size":…,"modified":…} and "\n";
// with `snippet` given, a last member "snippet" holding it.
std::string jsonLine(const SearchHit& hit, const std::string* snippet = nullptr);
