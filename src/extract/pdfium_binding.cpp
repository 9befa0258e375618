#include "extract/pdfium_binding.h"

namespace {

constexpr const char* kPdfiumName = "pdfium";  // "libpdfium.so" on Linux

template <typename Function>
void bind(SharedLibraryHandle module, const char* name, Function& slot) {
  slot = reinterpret_cast<Function>(sharedLibrarySymbol(module, name));
}

PdfiumApi bindPdfium() {
  PdfiumApi api;
  api.module = loadSharedLibrary(sharedLibraryFileName(kPdfiumName).c_str());
  if (!api.module) return api;
  bind(api.module, "FPDF_InitLibrary", api.initLibrary);
  bind(api.module, "FPDF_LoadMemDocument64", api.loadMemDocument64);
  bind(api.module, "FPDF_LoadMemDocument", api.loadMemDocument);
  bind(api.module, "FPDF_GetPageCount", api.getPageCount);
  bind(api.module, "FPDF_LoadPage", api.loadPage);
  bind(api.module, "FPDF_ClosePage", api.closePage);
  bind(api.module, "FPDFText_LoadPage", api.textLoadPage);
  bind(api.module, "FPDFText_ClosePage", api.textClosePage);
  bind(api.module, "FPDFText_CountChars", api.textCountChars);
  bind(api.module, "FPDFText_GetText", api.textGetText);
  bind(api.module, "FPDF_CloseDocument", api.closeDocument);
  // A library without what we need stays loaded but is never called.
  api.available = api.initLibrary && (api.loadMemDocument64 || api.loadMemDocument) && api.getPageCount &&
                  api.loadPage && api.closePage && api.textLoadPage && api.textClosePage &&
                  api.textCountChars && api.textGetText && api.closeDocument;
  if (api.available) api.initLibrary();
  return api;
}

}  // namespace

const PdfiumApi& pdfiumApi() {
  // A function-local static is initialised exactly once, also under
  // concurrent first calls; it is never destroyed, so late users at exit
  // still see it.
  static const PdfiumApi* const api = new PdfiumApi(bindPdfium());
  return *api;
}

std::mutex& pdfiumMutex() {
  static std::mutex* const mutex = new std::mutex();
  return *mutex;
}
