#pragma once

#include <string_view>

// How the first bytes of a file read as text, for files that no reader
// takes by their name (no extension, or one that says nothing about the
// content).
enum class TextForm {
  kBinary,
  kBytes,           // UTF-8 or an 8-bit code page: no zero byte
  kUtf16LeMarked,   // FF FE, then UTF-16LE without a zero code unit
  kUtf16BeMarked,   // FE FF, then UTF-16BE without a zero code unit
  kUtf16LeUnmarked, // no mark; plainly UTF-16LE text (see sniffTextForm)
  kUtf16BeUnmarked, // no mark; plainly UTF-16BE text
};

// The form of `head`, the first bytes of a file (a few kilobytes). With
// `complete` false, the file goes on beyond them: a character cut off at
// the end does not count against it. Text means: bytes without a zero byte
// and with few control characters (tab, line feed, vertical tab, form
// feed, carriage return, backspace and escape are text), which UTF-8 and
// the 8-bit code pages of older text files (Latin-1, GBK, EUC-JP, ...) all
// are and compressed or binary data almost never is; or UTF-16 after a
// byte-order mark, without a zero code unit; or, without a mark, UTF-16
// whose code units are all characters of text (no zero, no control but the
// ones above, no unpaired surrogate) and mostly of the Latin ranges
// (U+0001-U+00FF), the way an English or European text saved as "Unicode"
// looks. Empty bytes are no text. Any thread.
TextForm sniffTextForm(std::string_view head, bool complete);
