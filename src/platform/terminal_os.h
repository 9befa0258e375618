#pragma once

// The shared line loop of terminal.cpp and the per-OS byte reads it runs
// over (posix/ and win32/terminal.cpp). For the platform layer only.

#include <cstddef>
#include <string>

#include "platform/terminal.h"

// What one read of one byte gave.
enum class ByteRead { kByte, kEnd, kInterrupted, kFailed };

// Reads one byte of input into `byte` (`context` is the reader's own).
using ReadOneByte = ByteRead (*)(void* context, char& byte);

// Reads a line into `line` (which is appended to) one byte at a time, so
// that nothing after it is consumed: without its "\n" or a "\r" before
// it, at most `maxBytes` bytes kept (the rest read and dropped).
LineResult readByteLine(std::string& line, size_t maxBytes, ReadOneByte readOneByte, void* context);
