/*
 * Measures scanning speed over a sliding window and formats the live progress line and the closing
 * summary. RateMeter expects samples in order of time, each with the running total and not an
 * increment. Widths are counted in terminal columns, not bytes.
 */
#include "cli/progress_line.h"

#include <cstdio>

#include "cli/display_text.h"

namespace {

constexpr std::string_view kDot = " \xC2\xB7 ";  // " · "
constexpr double kMinSpanSeconds = 0.05;

}  // namespace

void RateMeter::add(double seconds, int64_t count) {
  samples_.emplace_back(seconds, count);
  // Keep one sample at or beyond the window's start, so the span covers it.
  while (samples_.size() > 2 && samples_[1].first <= seconds - kWindowSeconds) samples_.pop_front();
}

double RateMeter::perSecond() const {
  if (samples_.size() < 2) return 0;
  const double span = samples_.back().first - samples_.front().first;
  // Two samples almost at the same moment would give a wild rate or a division by zero.
  if (span < kMinSpanSeconds) return 0;
  const auto delta = static_cast<double>(samples_.back().second - samples_.front().second);
  return delta > 0 ? delta / span : 0;
}

std::string progressLine(int64_t scanned, int64_t indexed, double perSecond, std::string_view folder,
                         int columns) {
  std::string counts = "Scanning  " + std::to_string(scanned) + " scanned" + std::string(kDot) +
                       std::to_string(indexed) + " indexed" + std::string(kDot) +
                       std::to_string(static_cast<int64_t>(perSecond + 0.5)) + " files/s";
  const std::string shownFolder = displayText(folder);
  if (columns <= 0) {
    return shownFolder.empty() ? counts : counts + std::string(kDot) + shownFolder;
  }
  // One column stays free, because a line that fills the terminal may wrap, and kClearLine clears
  // just one row.
  const int room = columns - 1;
  const int countsWidth = displayColumns(counts);
  if (countsWidth >= room || shownFolder.empty()) return keepHead(counts, room);
  // Show the folder only when a useful part of it fits.
  constexpr int kMinFolderColumns = 8;
  // With 80 columns, counts of 51 and a separator of 3, the folder gets 79 - 51 - 3 = 25 columns;
  // keepTail keeps its end.
  const int folderRoom = room - countsWidth - displayColumns(kDot);
  if (folderRoom < kMinFolderColumns) return counts;
  return counts + std::string(kDot) + keepTail(shownFolder, folderRoom);
}

std::string summaryLine(std::string_view label, int64_t scanned, int64_t indexed, double seconds) {
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds < 0 ? 0.0 : seconds);
  return std::string(label) + "  " + std::to_string(scanned) + " scanned" + std::string(kDot) +
         std::to_string(indexed) + " indexed" + std::string(kDot) + elapsed + " s";
}
