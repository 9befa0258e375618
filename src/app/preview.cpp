#include "app/preview.h"

#include <cstdio>
#include <iterator>

#include "app/app_state.h"
#include "app/search_actions.h"
#include "extract/extract_content.h"
#include "extract/pdf_text.h"
#include "platform/local_time.h"

namespace {

constexpr size_t kSizeBufferBytes = 64;

// Fresh text for the hit; written back to the index when no scan runs (a
// scan's writer owns the write connection while it runs).
std::string extractAndStore(const SearchHit& hit, const NativeString& path, const NativeString& ext,
                            const std::string& kind) {
  std::string text = extractContent(path, ext, kind, hit.size, kPreviewExtractLimit);
  if (!text.empty() && !g_state.running) g_db.updateContent(hit.id, text);
  return text;
}

// Steps 3 to 7: the text before the cap.
std::string previewText(const SearchHit& hit) {
  const NativeString path = utf8ToNative(hit.path);
  const bool isCloud = isCloudPlaceholder(path);
  std::string text = g_db.content(hit.id);

  if (hit.ext == "pdf" && pdfTextAvailable()) {
    if (isCloud && !g_indexCloudContent) return kCloudOnlyMessage;
    std::string fresh = extractAndStore(hit, path, TW_NATIVE("pdf"), "pdf");
    if (!fresh.empty()) text = std::move(fresh);
  }
  if (!text.empty()) return isCloud && !g_indexCloudContent ? std::string(kCloudOnlyMessage) : text;

  if (!isCloud) return std::string();  // the file itself is not read
  if (!g_indexCloudContent) return kCloudOnlyMessage;
  if (hit.ext == "pdf") return kCloudFailedMessage;
  text = extractAndStore(hit, path, utf8ToNative(hit.ext), hit.kind);
  return text.empty() ? std::string(kCloudFailedMessage) : text;
}

}  // namespace

void loadPreview() {
  g_preview.clear();
  const SearchHit* hit = selectedHit();
  if (!hit) return;
  g_preview = previewText(*hit);
  if (g_preview.size() > kPreviewCap) {
    // Counts bytes: the cut may split a UTF-8 sequence, which the screen
    // shows as one replacement character.
    g_preview.resize(kPreviewCap);
    g_preview += kPreviewCutMarker;
  }
}

std::string formatSize(int64_t bytes) {
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  char buffer[kSizeBufferBytes];
  double x = static_cast<double>(bytes);
  if (x < 1024) {
    std::snprintf(buffer, sizeof buffer, "%.0f %s", x, "B");
    return buffer;
  }
  size_t unit = 0;
  x /= 1024;
  while (x >= 1024 && unit + 1 < std::size(kUnits)) {
    x /= 1024;
    ++unit;
  }
  std::snprintf(buffer, sizeof buffer, "%.1f %s", x, kUnits[unit]);
  return buffer;
}

std::string modifiedText(int64_t modified) {
  if (modified <= 0) return kNoDateText;
  std::string text;
  if (!formatLocalTime(modified, kDateFormat, text)) return kNoDateText;
  return text;
}

std::string previewInfoLine(int64_t size, const std::string& kind, int64_t modified) {
  return formatSize(size) + "  \xC2\xB7  " + kind + "  \xC2\xB7  modified " + modifiedText(modified);
}
