#pragma once

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// True when `ext` (lower case, without the dot) is one of the 58 extensions
// of plain-text, markup, source, configuration and mail files that the file
// types read as text (ContentReader::kText), whatever their kind.
// Case-sensitive: "TXT" and "" are not. Any thread.
bool isTextExt(const NativeString& ext);

// The first bytes of a regular file, at most `maxBytes` of them, read until
// that budget or the end of the file; "" when the file cannot be opened or
// read, is not a regular file, or is empty. Never follows a final link,
// never opens a FIFO or device. The bounded reader under every text reader.
// Any thread.
std::string readBytes(const NativeString& path, uint64_t maxBytes);

// The text of a plain-text file, at most `limit` bytes of it (a cut may fall
// inside a multi-byte sequence): a UTF-8 byte-order mark is removed, a
// UTF-16LE one (FF FE) turns the rest into UTF-8; any other file is taken
// byte for byte, and one with a zero byte among the bytes read is binary
// and gives "". Reads at most limit + 2 bytes. Any thread.
std::string readText(const NativeString& path, uint64_t limit);

// The text of a file that no reader takes by its name (no extension, or one
// that tells nothing of the content), when its first 8 KiB read as text
// (sniffTextForm); "" for binary data. Read with readText's limits: 8-bit
// text and marked UTF-16LE exactly as readText reads them (a zero byte
// further on makes the file binary), and UTF-16 that readText does not take
// (big-endian, or without a mark) decoded within the same budget. Reads at
// most limit + 2 bytes, and only 8 KiB of a binary file. Any thread.
std::string readUnlabelledText(const NativeString& path, uint64_t limit);
