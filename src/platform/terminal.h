#pragma once

// The process's standard streams as a terminal program sees them: whether a
// stream is a terminal, how wide that terminal is, and reading one line from
// standard input (with the typing hidden for passwords).

#include <cstddef>
#include <string>

enum class StandardStream { kInput, kOutput, kError };

// True when `stream` is connected to a terminal (not a file or a pipe).
bool isTerminal(StandardStream stream);

// Columns of the terminal behind `stream`; 0 when it is no terminal or its
// size is unknown.
int terminalColumns(StandardStream stream);

enum class LineResult {
  kLine,         // a line was read (a last line without a line end counts)
  kEnd,          // end of input before any byte of a line
  kInterrupted,  // a termination signal arrived while waiting (see termination.h)
  kTooLong,      // the line had more than `maxBytes` bytes; the rest was read and dropped
  kFailed,       // the read failed
};

// Reads one line from standard input into `line`, without its "\n" or
// "\r\n". Reads byte by byte, so nothing after the line is consumed and the
// next call reads the next line. With `hideTyping` and standard input a
// terminal, echo is off while reading and restored on every path (the line
// end is still echoed). `line` is reserved up front and never reallocated,
// so a secret leaves no copies in freed memory; the caller wipes it.
LineResult readInputLine(std::string& line, size_t maxBytes, bool hideTyping);
