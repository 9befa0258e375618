// A stand-in for the PDF library: exports the functions the program binds,
// serves canned page text, and counts how it is used.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "pdfium_standin.h"

// C linkage keeps the names unmangled so a symbol lookup by plain name finds them, and default
// visibility exports them even when the build hides symbols.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// pages and kinds run in parallel: parse() pushes to both for each page, and one index serves
// both. openChildren counts pages loaded and not yet closed. It is a plain int, unlike the global
// counters, so it relies on callers taking turns.
struct Document {
  std::vector<std::u16string> pages;
  std::vector<std::string> kinds;
  int openChildren = 0;
};

// Holds its own copy of the text but only a pointer to the document, whose child count is written
// when the page closes. The document therefore has to outlive it.
struct Page {
  Document* document;
  std::u16string text;
  std::string kind;
  int openChildren = 0;
};

struct TextPage {
  Page* page;
};

std::atomic<int> g_initCalls{0};
std::atomic<int> g_loads64{0};
std::atomic<int> g_loads32{0};
std::atomic<int> g_openDocuments{0};
std::atomic<int> g_openPages{0};
std::atomic<int> g_openTextPages{0};
std::atomic<int> g_maxOpenDocuments{0};
std::atomic<int> g_orderViolations{0};
StandinStats g_snapshot;

// Decodes by lead byte without validating. For the euro sign E2 82 AC, the lead gives 2, then (2
// << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
std::u16string toUtf16(const std::string& utf8) {
  std::u16string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    char32_t cp = b;
    size_t len = 1;
    if (b >= 0xF0) {
      cp = b & 0x07;
      len = 4;
    } else if (b >= 0xE0) {
      cp = b & 0x0F;
      len = 3;
    } else if (b >= 0xC0) {
      cp = b & 0x1F;
      len = 2;
    }
    // The bound on i + k keeps a sequence cut off at the end of the string from reading past it.
    for (size_t k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += len;
    // Beyond the BMP a surrogate pair is needed: U+1F600 leaves 0xF600, which splits into 0xD83D
    // and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Works on a copy of the bytes, so the document keeps nothing of the caller's buffer. The magic
// alone gives one empty page.
Document* parse(const void* data, size_t size) {
  const std::string bytes(static_cast<const char*>(data), size);
  const std::string magic = kStandinMagic;
  if (bytes.compare(0, magic.size(), magic) != 0) return nullptr;  // like a file that is no PDF
  auto* doc = new Document;
  size_t from = magic.size();
  while (true) {
    const size_t end = bytes.find('\f', from);
    std::string page = bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
    std::string kind;
    for (const char* k : {"!nopage", "!notext", "!short"}) {
      if (page.compare(0, std::strlen(k), k) == 0) {
        kind = k;
        page.erase(0, std::strlen(k));
      }
    }
    doc->pages.push_back(toUtf16(page));
    doc->kinds.push_back(kind);
    // Checked after the push, so the text behind the last form feed counts as a page: "A\fB\f"
    // gives three, the last one empty.
    if (end == std::string::npos) break;
    from = end + 1;
  }
  int open = ++g_openDocuments;
  int seen = g_maxOpenDocuments.load();
  // A failed exchange reloads seen, so the loop ends once this thread has stored its count or
  // another has stored one at least as high.
  while (open > seen && !g_maxOpenDocuments.compare_exchange_weak(seen, open)) {
  }
  return doc;
}

// Widens the window in which two threads could overlap, were the caller
// not to serialise its use of the library.
void dawdle() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

}  // namespace

STANDIN_EXPORT void FPDF_InitLibrary() { ++g_initCalls; }

#if !defined(STANDIN_VARIANT_LEGACY)
STANDIN_EXPORT void* FPDF_LoadMemDocument64(const void* data, size_t size, const char* /*password*/) {
  ++g_loads64;
  return parse(data, size);
}
#endif

STANDIN_EXPORT void* FPDF_LoadMemDocument(const void* data, int size, const char* /*password*/) {
  ++g_loads32;
  // A negative size cast to size_t would become a huge length, so it is refused first; the call
  // has been counted by then.
  return size < 0 ? nullptr : parse(data, static_cast<size_t>(size));
}

STANDIN_EXPORT int FPDF_GetPageCount(void* document) {
  return static_cast<int>(static_cast<Document*>(document)->pages.size());
}

STANDIN_EXPORT void* FPDF_LoadPage(void* document, int index) {
  auto* doc = static_cast<Document*>(document);
  dawdle();
  // Both null returns come before the counters change, so a page that did not load needs no close.
  if (index < 0 || static_cast<size_t>(index) >= doc->pages.size()) return nullptr;
  if (doc->kinds[static_cast<size_t>(index)] == "!nopage") return nullptr;
  ++doc->openChildren;
  ++g_openPages;
  return new Page{doc, doc->pages[static_cast<size_t>(index)], doc->kinds[static_cast<size_t>(index)]};
}

STANDIN_EXPORT void FPDF_ClosePage(void* page) {
  auto* p = static_cast<Page*>(page);
  // A text page still open here points at the page deleted below, which is why the order is
  // counted.
  if (p->openChildren != 0) ++g_orderViolations;
  --p->document->openChildren;
  --g_openPages;
  delete p;
}

STANDIN_EXPORT void* FPDFText_LoadPage(void* page) {
  auto* p = static_cast<Page*>(page);
  if (p->kind == "!notext") return nullptr;
  ++p->openChildren;
  ++g_openTextPages;
  return new TextPage{p};
}

STANDIN_EXPORT void FPDFText_ClosePage(void* textPage) {
  auto* t = static_cast<TextPage*>(textPage);
  --t->page->openChildren;
  --g_openTextPages;
  delete t;
}

// Counts UTF-16 units, so a character outside the BMP counts as two.
STANDIN_EXPORT int FPDFText_CountChars(void* textPage) {
  return static_cast<int>(static_cast<TextPage*>(textPage)->page->text.size());
}

#if !defined(STANDIN_VARIANT_INCOMPLETE)
// As the library does: writes up to `count` code units from `start` and a
// terminating zero, and returns the units written including that zero.
STANDIN_EXPORT int FPDFText_GetText(void* textPage, int start, int count, unsigned short* buffer) {
  const Page& page = *static_cast<TextPage*>(textPage)->page;
  if (start < 0 || count < 0) return 0;
  // Clamping the start to the text's length keeps the subtraction below from wrapping around.
  const size_t from = std::min(static_cast<size_t>(start), page.text.size());
  size_t n = std::min(static_cast<size_t>(count), page.text.size() - from);
  if (page.kind == "!short") n = std::min<size_t>(n, 10);
  for (size_t i = 0; i < n; ++i) buffer[i] = page.text[from + i];
  // The zero comes on top of the n units, so the buffer needs room for count + 1. A "!short" page
  // of 25 units asked for all of them writes 10 and returns 11.
  buffer[n] = 0;
  return static_cast<int>(n + 1);
}
#endif

STANDIN_EXPORT void FPDF_CloseDocument(void* document) {
  auto* doc = static_cast<Document*>(document);
  if (doc->openChildren != 0) ++g_orderViolations;
  --g_openDocuments;
  delete doc;
}

// Every call refills the same global snapshot, so an earlier pointer shows the newer numbers. The
// initialisers are positional and must keep the field order of StandinStats.
STANDIN_EXPORT const StandinStats* standin_stats() {
  g_snapshot = StandinStats{g_initCalls.load(),    g_loads64.load(),         g_loads32.load(),
                            g_openDocuments.load(), g_openPages.load(),      g_openTextPages.load(),
                            g_maxOpenDocuments.load(), g_orderViolations.load()};
  return &g_snapshot;
}
