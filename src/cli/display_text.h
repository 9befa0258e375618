#pragma once

// Making text from the index or from the user's files safe to show in a
// terminal, and measuring it in terminal columns.

#include <string>
#include <string_view>

// `text` with invalid UTF-8 replaced by U+FFFD and every control character
// (C0, DEL and C1) replaced by U+FFFD, so a hostile file name can neither
// break a line nor send escape sequences to the terminal. With
// `keepLineBreaks`, "\n" and "\t" stay (for multi-line text).
std::string displayText(std::string_view text, bool keepLineBreaks = false);

// Columns that valid UTF-8 `text` takes in a terminal: one per code point,
// two for East Asian wide characters, none for combining marks.
int displayColumns(std::string_view text);

// The longest tail of `text` (whole code points) that fits in `columns`,
// with "…" in front when something was cut off.
std::string keepTail(std::string_view text, int columns);

// The longest head of `text` (whole code points) that fits in `columns`.
std::string keepHead(std::string_view text, int columns);
