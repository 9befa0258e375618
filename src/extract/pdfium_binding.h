#pragma once

#include <cstddef>
#include <mutex>

#include "platform/shared_library.h"

// The run-time binding of the optional PDF library (pdfium), loaded by its
// file name ("libpdfium.so" on Linux) through the ordinary library search,
// then from the executable's folder. Only the calls below are used; their declarations
// follow the library's public headers.

using FpdfDocument = void*;
using FpdfPage = void*;
using FpdfTextPage = void*;

struct PdfiumApi {
  SharedLibraryHandle module = nullptr;
  void (*initLibrary)() = nullptr;                                              // FPDF_InitLibrary
  FpdfDocument (*loadMemDocument64)(const void*, size_t, const char*) = nullptr;  // FPDF_LoadMemDocument64
  FpdfDocument (*loadMemDocument)(const void*, int, const char*) = nullptr;       // FPDF_LoadMemDocument
  int (*getPageCount)(FpdfDocument) = nullptr;                                  // FPDF_GetPageCount
  FpdfPage (*loadPage)(FpdfDocument, int) = nullptr;                            // FPDF_LoadPage
  void (*closePage)(FpdfPage) = nullptr;                                        // FPDF_ClosePage
  FpdfTextPage (*textLoadPage)(FpdfPage) = nullptr;                             // FPDFText_LoadPage
  void (*textClosePage)(FpdfTextPage) = nullptr;                                // FPDFText_ClosePage
  int (*textCountChars)(FpdfTextPage) = nullptr;                                // FPDFText_CountChars
  int (*textGetText)(FpdfTextPage, int, int, unsigned short*) = nullptr;       // FPDFText_GetText
  void (*closeDocument)(FpdfDocument) = nullptr;                                // FPDF_CloseDocument
  // True when the library loaded and has every function it needs (one of the
  // two document loaders suffices); FPDF_InitLibrary has then been called.
  bool available = false;
};

// The process-wide binding, made on the first call (from any thread, exactly
// once) and never changed or unloaded afterwards. A library installed later
// is seen only by the next process.
const PdfiumApi& pdfiumApi();

// The one mutex under which the library is used: the library is not safe to
// call from two threads at once. Hold it from loading a document until
// after closing it.
std::mutex& pdfiumMutex();
