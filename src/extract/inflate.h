#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Bounded inflation of deflate data held in memory.

enum class DeflateFormat {
  kZlib,  // a zlib header and Adler-32 trailer around the deflate data
  kRaw,   // bare deflate data
};

struct InflateResult {
  // True when the data inflated to the end of their deflate stream, or when
  // the output reached `cap` first (a deliberate stop, not a fault). False
  // for data that are corrupt or end before their stream does.
  bool ok = false;
  // Bytes produced, also on failure, so callers can charge them to a budget.
  uint64_t produced = 0;
};

// Inflates `data` into `out` (replacing its content), producing at most
// `cap` bytes. Bytes after the end of the deflate stream are ignored. On
// failure `out` holds what was produced before the fault.
InflateResult inflateBounded(std::string_view data, DeflateFormat format, uint64_t cap, std::string& out);
