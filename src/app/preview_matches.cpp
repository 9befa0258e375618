#include "app/preview_matches.h"

#include <algorithm>
#include <cstdint>

#include "app/app_state.h"
#include "app/preview.h"
#include "app/result_marks.h"
#include "index/snippet.h"

namespace {

// A window starts at a line when one begins within this many bytes before
// its planned start.
constexpr size_t kLineSlack = 400;

size_t windowStartBefore(const std::string& text, size_t match) {
  if (match <= kPreviewLeadBytes) return 0;
  const size_t planned = match - kPreviewLeadBytes;
  const size_t newline = text.rfind('\n', planned);
  if (newline != std::string::npos && planned - newline <= kLineSlack) return newline + 1;
  return characterStart(text, planned);
}

}  // namespace

std::string previewOf(std::string text) {
  g_previewFrom = 0;
  g_previewTextBytes = 0;
  if (text.size() <= kPreviewCap) return text;
  ByteSpan first;
  const QueryMatcher& matcher = resultsMatcher();
  if (matcher.firstMatch(text, uiTokenizer(), first) && first.end > kPreviewCap) {
    const size_t start = windowStartBefore(text, first.start);
    const size_t end = std::min(text.size(), start + kPreviewCap);
    std::string window = text.substr(start, end - start);
    if (end < text.size()) window += kPreviewCutMarker;
    g_previewFrom = start;
    g_previewTextBytes = text.size();
    return window;
  }
  // Counts bytes: the cut may split a UTF-8 sequence, which the screen
  // shows as one replacement character.
  text.resize(kPreviewCap);
  text += kPreviewCutMarker;
  return text;
}

void markPreview() {
  g_previewMarks = resultsMatcher().spans(g_preview, uiTokenizer());
  g_previewMatch = g_previewMarks.empty() ? -1 : 0;
  g_scrollToPreviewMatch = !g_previewMarks.empty();
}

void nextPreviewMatch() {
  if (g_previewMarks.empty()) return;
  g_previewMatch = (g_previewMatch + 1) % static_cast<int32_t>(g_previewMarks.size());
  g_scrollToPreviewMatch = true;
}

void previousPreviewMatch() {
  if (g_previewMarks.empty()) return;
  const auto count = static_cast<int32_t>(g_previewMarks.size());
  g_previewMatch = (g_previewMatch + count - 1) % count;
  g_scrollToPreviewMatch = true;
}

std::string previewMatchText() {
  if (g_previewMarks.empty() || g_previewMatch < 0) return std::string();
  return groupedNumber(static_cast<uint64_t>(g_previewMatch) + 1) + " of " + groupedNumber(g_previewMarks.size());
}

std::string previewWindowNote() {
  if (g_previewFrom == 0) return std::string();
  return "Showing the text around the first match, from byte " + groupedNumber(g_previewFrom) + " of " +
         groupedNumber(g_previewTextBytes) + ".";
}

std::string groupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}
