#pragma once

// Percentiles of the benchmarks' samples, interpolated between ranks.

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// The `p` quantile (0 to 1) of `values`; 0 when there are none.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double rank = p * static_cast<double>(values.size() - 1);
  const size_t low = static_cast<size_t>(rank);
  const size_t high = std::min(values.size() - 1, low + 1);
  return values[low] + (values[high] - values[low]) * (rank - static_cast<double>(low));
}

inline double median(std::vector<double> values) { return percentile(std::move(values), 0.5); }
