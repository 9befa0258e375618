#include "extract/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace {

// Output grows in steps of at most this much, so a small stream never takes
// a large buffer and a large one does not grow byte by byte.
constexpr size_t kGrowStep = 1 << 20;
constexpr size_t kFirstBuffer = 64 << 10;

// Owns one zlib inflate state.
class Inflater {
 public:
  explicit Inflater(DeflateFormat format) {
    // 15: the largest window; negative asks zlib for bare deflate data.
    const int windowBits = format == DeflateFormat::kZlib ? 15 : -15;
    ok_ = inflateInit2(&stream_, windowBits) == Z_OK;
  }
  ~Inflater() {
    if (ok_) inflateEnd(&stream_);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& stream() { return stream_; }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

}  // namespace

InflateResult inflateBounded(std::string_view data, DeflateFormat format, uint64_t cap, std::string& out) {
  out.clear();
  InflateResult result;
  Inflater inflater(format);
  if (!inflater.ok()) return result;
  z_stream& zs = inflater.stream();
  const unsigned char* next = reinterpret_cast<const unsigned char*>(data.data());
  size_t inputLeft = data.size();
  size_t used = 0;
  while (true) {
    if (used == out.size()) {
      if (used >= cap) {
        result.ok = true;  // our own cap: enough has been produced
        break;
      }
      const size_t grow = std::max(kFirstBuffer, std::min(out.size(), kGrowStep));
      out.resize(static_cast<size_t>(std::min<uint64_t>(cap, used + grow)));
    }
    // zlib counts in unsigned int; feed and drain in pieces it can take.
    const uInt inChunk = static_cast<uInt>(std::min<size_t>(inputLeft, UINT_MAX));
    const uInt outChunk = static_cast<uInt>(std::min<size_t>(out.size() - used, UINT_MAX));
    zs.next_in = const_cast<Bytef*>(next);
    zs.avail_in = inChunk;
    zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
    zs.avail_out = outChunk;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t consumed = inChunk - zs.avail_in;
    next += consumed;
    inputLeft -= consumed;
    used += outChunk - zs.avail_out;
    if (rc == Z_STREAM_END) {
      result.ok = true;
      break;
    }
    if (rc == Z_BUF_ERROR && zs.avail_out != 0 && inputLeft == 0) break;  // data end before the stream does
    if (rc != Z_OK && rc != Z_BUF_ERROR) break;  // corrupt data, a preset dictionary, no memory
    if (inputLeft == 0 && zs.avail_out != 0) break;  // all input taken, stream not finished
  }
  out.resize(used);
  result.produced = used;
  return result;
}
