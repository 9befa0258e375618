/*
 * Chooses which part of a long text the preview shows and tracks the query's matches inside it.
 * previewOf cuts the text and records where a window lies, its caller stores the returned string
 * in g_preview.text, and markPreview then finds the spans that the stepping and label functions
 * use. Those spans are offsets into the shown text, so markPreview has to run again whenever that
 * text changes.
 */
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

// With a match at byte 5000 the planned start is 3000. A newline at 2700 is within the slack, so
// the window starts at 2701, just after it.
size_t windowStartBefore(const std::string& text, size_t match) {
  if (match <= kPreviewLeadBytes) return 0;
  const size_t planned = match - kPreviewLeadBytes;
  const size_t newline = text.rfind('\n', planned);
  if (newline != std::string::npos && planned - newline <= kLineSlack) return newline + 1;
  return characterStart(text, planned);
}

}  // namespace

std::string previewOf(std::string text) {
  g_preview.from = 0;
  g_preview.textBytes = 0;
  if (text.size() <= kPreviewCap) return text;
  ByteSpan first;
  const QueryMatcher& matcher = resultsMatcher();
  // A match ending exactly at the cap still fits the plain cut, so only one ending beyond it needs
  // a window. For a match at 30000 in 100000 bytes with no newline near, the window runs from
  // 28000 to 50000.
  if (matcher.firstMatch(text, uiTokenizer(), first) && first.end > kPreviewCap) {
    const size_t start = windowStartBefore(text, first.start);
    const size_t end = std::min(text.size(), start + kPreviewCap);
    std::string window = text.substr(start, end - start);
    if (end < text.size()) window += kPreviewCutMarker;
    g_preview.from = start;
    g_preview.textBytes = text.size();
    return window;
  }
  // Counts bytes: the cut may split a UTF-8 sequence, which the screen
  // shows as one replacement character.
  text.resize(kPreviewCap);
  text += kPreviewCutMarker;
  return text;
}

void markPreview() {
  g_preview.marks = resultsMatcher().spans(g_preview.text, uiTokenizer());
  // An index into marks, with -1 when there are none.
  g_preview.match = g_preview.marks.empty() ? -1 : 0;
  g_preview.scrollToMatch = !g_preview.marks.empty();
}

void nextPreviewMatch() {
  if (g_preview.marks.empty()) return;
  g_preview.match = (g_preview.match + 1) % static_cast<int32_t>(g_preview.marks.size());
  g_preview.scrollToMatch = true;
}

void previousPreviewMatch() {
  if (g_preview.marks.empty()) return;
  const auto count = static_cast<int32_t>(g_preview.marks.size());
  // Adding count first keeps the remainder from going negative: from match 0 of 17, (0 + 17 - 1) %
  // 17 gives 16, the last.
  g_preview.match = (g_preview.match + count - 1) % count;
  g_preview.scrollToMatch = true;
}

std::string previewMatchText() {
  if (g_preview.marks.empty() || g_preview.match < 0) return std::string();
  return groupedNumber(static_cast<uint64_t>(g_preview.match) + 1) + " of " + groupedNumber(g_preview.marks.size());
}

std::string previewWindowNote() {
  if (g_preview.from == 0) return std::string();
  return "Showing the text around the first match, from byte " + groupedNumber(g_preview.from) + " of " +
         groupedNumber(g_preview.textBytes) + ".";
}

std::string groupedNumber(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where a multiple of three digits remains: 1284 gets one at i = 1. The i > 0
    // test stops 123456 from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}
