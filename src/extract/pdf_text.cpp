#include "extract/pdf_text.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/text.h"
#include "extract/pdf_converter.h"
#include "extract/pdf_stream.h"
#include "extract/pdfium_binding.h"
#include "platform/file_read.h"

namespace {

// Bytes of the file read, at most.
constexpr uint64_t kPdfReadBudget = 64ull << 20;
// Characters asked of the library per call; the buffer holds one more for
// the terminating zero.
constexpr int kTextChunk = 4096;

// Closes a library handle when it goes out of scope; handles taken later
// are declared later, so they are released first.
template <typename Handle, void (*PdfiumApi::*close)(Handle)>
class PdfiumHandle {
 public:
  PdfiumHandle(const PdfiumApi& api, Handle handle) : api_(api), handle_(handle) {}
  ~PdfiumHandle() {
    if (handle_) (api_.*close)(handle_);
  }
  PdfiumHandle(const PdfiumHandle&) = delete;
  PdfiumHandle& operator=(const PdfiumHandle&) = delete;
  Handle get() const { return handle_; }

 private:
  const PdfiumApi& api_;
  Handle handle_;
};

using DocumentHandle = PdfiumHandle<FpdfDocument, &PdfiumApi::closeDocument>;
using PageHandle = PdfiumHandle<FpdfPage, &PdfiumApi::closePage>;
using TextPageHandle = PdfiumHandle<FpdfTextPage, &PdfiumApi::textClosePage>;

FpdfDocument loadDocument(const PdfiumApi& api, std::string_view bytes) {
  if (api.loadMemDocument64) return api.loadMemDocument64(bytes.data(), bytes.size(), nullptr);
  // The 32-bit loader; our read budget keeps the size far below its range.
  return api.loadMemDocument(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

// Appends the text of one page in chunks, each followed by a line feed.
void appendPageText(const PdfiumApi& api, FpdfTextPage textPage, std::vector<unsigned short>& buffer,
                    std::string& out, uint64_t limit) {
  const int chars = api.textCountChars(textPage);
  for (int start = 0; start < chars && out.size() < limit; start += kTextChunk) {
    const int count = std::min(chars - start, kTextChunk);
    const int written = api.textGetText(textPage, start, count, buffer.data());
    if (written <= 1) break;
    // `written` counts the terminating zero; never trust it beyond the buffer.
    const size_t units = std::min<size_t>(static_cast<size_t>(written - 1), static_cast<size_t>(count));
    std::u16string wide(units, u'\0');
    std::copy_n(buffer.begin(), units, wide.begin());
    const std::string utf8 = wideToUtf8(wide);
    if (!utf8.empty()) {
      out += utf8;
      out.push_back('\n');
    }
    if (written <= count) break;  // fewer characters than asked: the page is done
  }
}

}  // namespace

bool pdfTextAvailable() { return pdfiumApi().available; }

std::string pdfiumText(std::string_view bytes, uint64_t limit) {
  const PdfiumApi& api = pdfiumApi();
  if (!api.available) return std::string();
  std::lock_guard<std::mutex> lock(pdfiumMutex());
  DocumentHandle document(api, loadDocument(api, bytes));
  if (!document.get()) return std::string();
  std::string out;
  std::vector<unsigned short> buffer(kTextChunk + 1);
  const int pages = api.getPageCount(document.get());
  for (int index = 0; index < pages && out.size() < limit; ++index) {
    PageHandle page(api, api.loadPage(document.get(), index));
    if (!page.get()) continue;
    TextPageHandle textPage(api, api.textLoadPage(page.get()));
    if (!textPage.get()) continue;
    appendPageText(api, textPage.get(), buffer, out, limit);
  }
  if (out.size() > limit) out.resize(static_cast<size_t>(limit));
  return out;
}

std::string pdfText(const NativeString& path, uint64_t limit) {
  const bool library = pdfTextAvailable();
  if (!library) {
    // The converter reads the file itself: it is read here only when the
    // built-in scan has to run.
    std::string converted;
    if (convertPdfToText(path, limit, converted)) return converted;
  }
  std::string bytes;
  if (!readFilePrefix(path, kPdfReadBudget, bytes) || bytes.empty()) return std::string();
  if (library) return pdfiumText(bytes, limit);
  return pdfStreamText(bytes, limit);
}
