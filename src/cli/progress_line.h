#pragma once

// The live progress line of a scan and its closing summary.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

// Files per second over the last second or so, from (time, count) samples
// taken as the scan goes. Single thread.
class RateMeter {
 public:
  // Samples older than this no longer count: the rate follows the scan's
  // current speed, not its average since the start.
  static constexpr double kWindowSeconds = 1.0;

  void add(double seconds, int64_t count);
  // 0 until two samples at least 50 ms apart exist.
  double perSecond() const;

 private:
  std::deque<std::pair<double, int64_t>> samples_;
};

// "Scanning  S scanned · I indexed · R files/s · FOLDER", cut to fit in
// `columns` - 1 (so the terminal never wraps it): the folder loses its
// beginning first. `folder` is shown through displayText. `columns` 0 means
// unknown: nothing is cut.
std::string progressLine(int64_t scanned, int64_t indexed, double perSecond, std::string_view folder,
                         int columns);

// "Done  S scanned · I indexed · T s" (or another first word), T with one
// decimal.
std::string summaryLine(std::string_view label, int64_t scanned, int64_t indexed, double seconds);
