#include "extract/binary_strings.h"

#include <algorithm>
#include <cstring>

#include "common/text.h"
#include "platform/file_read.h"

namespace {

constexpr uint64_t kReadBudget = 8ull << 20;
// Shorter runs are noise.
constexpr size_t kMinRun = 4;
// UTF-16 code units converted to UTF-8 at a time.
constexpr size_t kUtf16Chunk = 64 << 10;

bool isRunByte(unsigned char b) { return b == '\t' || b == '\n' || b == '\r' || (b >= 0x20 && b != 0x7F); }

// Collects runs of run bytes, as many as fit before `limit`. The output is
// cut to `limit` at the end, so a run is only kept as far as it can still
// show, while `length()` counts the output as if nothing had been left out
// (the two passes are compared by that length).
class RunCollector {
 public:
  explicit RunCollector(uint64_t limit) : limit_(limit) {}

  // Takes the next bytes; false once the output has reached the limit.
  bool feed(std::string_view bytes) {
    for (const char c : bytes) {
      if (isRunByte(static_cast<unsigned char>(c))) {
        if (run_.size() < keepable()) run_.push_back(c);
        ++runLength_;
        continue;
      }
      endRun(/*lineFeed=*/true);
      if (length_ >= limit_) return false;
    }
    return true;
  }

  // Flushes a pending run (without a line feed) and returns the output cut
  // to the limit.
  std::string finish() {
    endRun(/*lineFeed=*/false);
    if (out_.size() > limit_) out_.resize(static_cast<size_t>(limit_));
    return std::move(out_);
  }

  uint64_t length() const { return length_; }

 private:
  // Bytes of the current run worth storing: what can still show below the
  // limit, and enough to tell a run of kMinRun.
  uint64_t keepable() const {
    const uint64_t room = out_.size() < limit_ ? limit_ - out_.size() : 0;
    return std::max<uint64_t>(room, kMinRun);
  }

  void endRun(bool lineFeed) {
    if (runLength_ >= kMinRun) {
      out_ += run_;
      length_ += runLength_;
      if (lineFeed) {
        out_.push_back('\n');
        ++length_;
      }
    }
    run_.clear();
    runLength_ = 0;
  }

  uint64_t limit_;
  std::string out_;
  uint64_t length_ = 0;     // of the output before any cut
  std::string run_;         // the stored part of the current run
  uint64_t runLength_ = 0;  // the whole current run
};

// Reads `bytes` as little-endian UTF-16 (an odd last byte ignored) and
// feeds its UTF-8 form to `runs`, chunk by chunk, never splitting a
// surrogate pair.
void feedUtf16(std::string_view bytes, RunCollector& runs) {
  const size_t units = bytes.size() / 2;
  std::u16string chunk;
  size_t i = 0;
  while (i < units) {
    size_t end = std::min(units, i + kUtf16Chunk);
    chunk.resize(end - i);
    for (size_t k = i; k < end; ++k) {
      chunk[k - i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                           (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    }
    // A high surrogate at the end of a chunk waits for the next one.
    if (end < units && chunk.back() >= 0xD800 && chunk.back() <= 0xDBFF && chunk.size() > 1) {
      chunk.pop_back();
      --end;
    }
    if (!runs.feed(wideToUtf8(chunk))) return;
    i = end;
  }
}

}  // namespace

std::string binaryStringsOfBytes(std::string_view bytes, uint64_t limit) {
  if (limit == 0) return std::string();
  RunCollector single(limit);
  single.feed(bytes);
  std::string out = single.finish();
  // Only text with zero bytes can be UTF-16; the longer reading wins.
  if (std::memchr(bytes.data(), 0, bytes.size()) != nullptr) {
    RunCollector wide(limit);
    feedUtf16(bytes, wide);
    std::string wideOut = wide.finish();
    if (wide.length() > single.length()) out = std::move(wideOut);
  }
  return out;
}

std::string binaryStrings(const NativeString& path, uint64_t limit) {
  std::string bytes;
  if (!readFilePrefix(path, kReadBudget, bytes) || bytes.empty()) return std::string();
  return binaryStringsOfBytes(bytes, limit);
}
