#pragma once

#include <string>
#include <string_view>

// Whole-string conversions between UTF-16 and UTF-8. Invalid input is not an
// error: an unpaired surrogate becomes U+FFFD in UTF-8, and every maximal
// invalid UTF-8 subsequence becomes one U+FFFD in UTF-16. Empty gives empty.
std::string wideToUtf8(std::u16string_view wide);
std::u16string utf8ToWide(std::string_view utf8);

// Returns `bytes` with every invalid UTF-8 subsequence replaced by U+FFFD
// (EF BF BD); valid input comes back unchanged. For text that leaves the
// program for a screen, the clipboard or JSON; the index keeps raw bytes.
std::string sanitizeUtf8(std::string_view bytes);

// True when `bytes` is entirely well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// "·", the separator of the parts of a status line.
inline constexpr const char* kMiddleDot = "\xC2\xB7";

// An ASCII capital made small; every other byte as it is (SQLite's NOCASE,
// the tokenizer's folding of ASCII).
inline unsigned char foldAsciiByte(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
