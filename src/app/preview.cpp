#include "app/preview.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "app/app_state.h"
#include "app/preview_matches.h"
#include "app/search_actions.h"
#include "app/watch_control.h"
#include "extract/extract_content.h"
#include "extract/pdf_text.h"
#include "platform/local_time.h"

namespace {

constexpr size_t kSizeBufferBytes = 64;

// The reading on its way for the selected hit, UI thread only: what to
// show when it brings no text, and which row its text belongs to.
struct PendingReading {
  uint64_t generation = 0;  // 0: none
  int64_t id = 0;
  bool cloud = false;  // a cloud file: no text at all means it could not be read
};
PendingReading g_pending;


// Asks the preview worker for fresh text of the hit. The job owns copies
// of everything it uses: the UI thread's state may change meanwhile.
void requestReading(const SearchHit& hit, const NativeString& path, const NativeString& ext, const std::string& kind,
                    bool cloud) {
  auto extract = previewSeam().extract;
  const int64_t size = hit.size;
  g_pending.id = hit.id;
  g_pending.cloud = cloud;
  g_pending.generation = g_previewWorker.request(
      [extract, path, ext, kind, size] { return extract(path, ext, kind, size, kPreviewExtractLimit); });
}

// Steps 3 to 7: what shows at once, and the reading asked for when the
// text has to be fresh.
std::string previewText(const SearchHit& hit) {
  const NativeString path = utf8ToNative(hit.path);
  const bool isCloud = previewSeam().isCloudPlaceholder(path);
  std::string text = g_db.content(hit.id);

  if (hit.ext == "pdf" && previewSeam().pdfLibraryUsable()) {
    if (isCloud && !g_scanChoices.indexCloudContent) return kCloudOnlyMessage;
    // The stored text shows until the fresh text arrives.
    requestReading(hit, path, TW_NATIVE("pdf"), "pdf", isCloud);
    return text;
  }
  if (!text.empty()) return isCloud && !g_scanChoices.indexCloudContent ? std::string(kCloudOnlyMessage) : text;

  if (!isCloud) return std::string();  // the file itself is not read
  if (!g_scanChoices.indexCloudContent) return kCloudOnlyMessage;
  if (hit.ext == "pdf") return kCloudFailedMessage;
  requestReading(hit, path, utf8ToNative(hit.ext), hit.kind, /*cloud=*/true);
  return std::string();
}

}  // namespace

PreviewSeam& previewSeam() {
  static PreviewSeam live;
  return live;
}

void loadPreview() {
  g_preview.text.clear();
  g_pending = PendingReading();
  g_previewWorker.cancel();
  g_preview.from = 0;
  g_preview.textBytes = 0;
  const SearchHit* hit = selectedHit();
  if (hit) g_preview.text = previewOf(previewText(*hit));
  markPreview();
}

void pollPreview() {
  if (g_pending.generation == 0) return;
  uint64_t generation = 0;
  std::string text;
  if (!g_previewWorker.takeResult(generation, text)) return;
  const PendingReading reading = g_pending;
  g_pending = PendingReading();
  const SearchHit* hit = selectedHit();
  if (generation != reading.generation || !hit || hit->id != reading.id) return;
  if (text.empty()) {
    // Nothing fresh: stored text stays; a cloud file without any says why.
    if (reading.cloud && g_preview.text.empty()) g_preview.text = kCloudFailedMessage;
    return;
  }
  // Whoever owns the write connection stores it (a scan's writer does not).
  writeBackContent(reading.id, text);
  g_preview.text = previewOf(std::move(text));
  markPreview();
}

bool previewReading() { return g_pending.generation != 0; }

void forgetPreviewReading() {
  g_pending = PendingReading();
  g_previewWorker.cancel();
}

void waitForPreview() {
  g_previewWorker.waitUntilIdle();
  pollPreview();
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
