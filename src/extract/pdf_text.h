#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// Text of a PDF file (its first 64 MiB), at most `limit` bytes: through the
// PDF library when it is usable, else the built-in stream scan. When the
// library is usable its text is the answer, even when empty (a scanned
// document without a text layer); the scan is not tried then. Safe to call
// from many threads; library use is serialised under pdfiumMutex().
std::string pdfText(const NativeString& path, uint64_t limit);

// Binds the optional PDF library once per process; true when it is usable.
bool pdfTextAvailable();

// The page text of the PDF `bytes` through the library, at most `limit`
// bytes: each page's text in chunks of up to 4,096 characters, each chunk
// followed by a line feed. "" when the library is not usable or the
// document does not load. Takes pdfiumMutex() for the whole call.
std::string pdfiumText(std::string_view bytes, uint64_t limit);
