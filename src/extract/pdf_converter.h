#pragma once

// Text of PDF files through an outside converter, poppler's "pdftotext",
// for when the PDF library is not usable: it reads the fonts' character
// maps, which the built-in stream scan does not, so the PDFs that office
// suites, browsers and typesetters write (subset fonts whose codes are
// glyph numbers) give their words. The converter runs as a child process
// without a shell, reads the file through its standard input (the very file
// that was checked to be a regular one), is bounded in time, memory and
// output, and dies with this process. Everything here is safe to call from
// many threads at once.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// A conversion that takes longer is killed (the built-in scan runs then):
// pdftotext needs well under a second for ordinary files, and this bounds
// how long one file can hold a scan worker, or a cancel, back.
inline constexpr int64_t kPdfConverterTimeLimitMs = 10000;
// Address space of the converter: it needs about 30 MiB to start and a
// little more per page; a hostile file cannot take the machine's memory.
inline constexpr uint64_t kPdfConverterMemoryLimit = 512ull << 20;

struct PdfConverterSettings {
  // The program: a path, or a name looked up in PATH; empty: no converter.
  NativeString program;
  int64_t timeLimitMs = kPdfConverterTimeLimitMs;
  uint64_t memoryLimitBytes = kPdfConverterMemoryLimit;
};

// The settings in force. Until setPdfConverterSettings is called, the
// program is "pdftotext" as found in PATH on first use (none when it is not
// installed; a later install is seen by the next process).
PdfConverterSettings pdfConverterSettings();

// Replaces the settings for the whole process: the seam through which tests
// turn the converter off (an empty program) or put a fake one in. A
// conversion already running keeps the settings it started with.
void setPdfConverterSettings(const PdfConverterSettings& settings);

// Converts the PDF file at `path`. True, with `out` holding at most `limit`
// bytes of text (normalizePdfText), when the converter ran to its end with
// success, or was stopped because it had written enough. Its answer then
// stands even when it holds no words: the document has no text layer (a
// scan), and a raw scan of its bytes would give only noise. False, with
// `out` empty, when there is no converter, `limit` is 0, the path is not a
// regular file (links are not followed; FIFOs and devices are never
// opened), or the converter could not start, failed, crashed, or was killed
// by its time or memory limit.
bool convertPdfToText(const NativeString& path, uint64_t limit, std::string& out);

// Makes the converter's UTF-8 output searchable: page breaks become line
// feeds; the Latin ligatures U+FB00-U+FB06 (ff, fi, fl, ffi, ffl, st)
// become their letters; soft hyphens go; a word hyphenated at a line end
// (a letter, "-" or a soft hyphen, one or two line feeds, a lower-case
// letter) is joined. Cut to at most `limit` bytes, never inside a UTF-8
// sequence.
std::string normalizePdfText(std::string_view text, uint64_t limit);
