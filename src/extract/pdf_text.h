#pragma once

#include <cstdint>
#include <string>

#include "platform/native_path.h"

// Text of a PDF file: through the PDF library when it is usable, else the
// built-in stream scan.
std::string pdfText(const NativeString& path, uint64_t limit);

// Binds the optional PDF library once per process; true when it is usable.
bool pdfTextAvailable();
