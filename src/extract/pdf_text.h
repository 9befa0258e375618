#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_path.h"

// Text of a PDF file, at most `limit` bytes: through the PDF library when it
// is usable (from the file's first 64 MiB); else through the outside
// converter (pdf_converter.h) when it is installed and succeeds; else the
// built-in stream scan of the file's first 64 MiB. The library's or the
// converter's text is the answer, even when empty (a scanned document
// without a text layer); nothing else is tried then. Safe to call from many
// threads; library use is serialised under pdfiumMutex(), conversions run
// in parallel.
std::string pdfText(const NativeString& path, uint64_t limit);

// Binds the optional PDF library once per process; true when it is usable.
// Says nothing of the outside converter.
bool pdfTextAvailable();

// The page text of the PDF `bytes` through the library, at most `limit`
// bytes: each page's text in chunks of up to 4,096 characters, each chunk
// followed by a line feed. "" when the library is not usable or the
// document does not load. Takes pdfiumMutex() for the whole call.
std::string pdfiumText(std::string_view bytes, uint64_t limit);
