/*
 * Turns the bytes of FTS5's structure and averages records into structs and back. Both are runs of
 * varints, the structure's behind a four-byte cookie. The decoders pull them through a
 * VarintReader, whose cursor moves on with each read, and give up at the first value cut short or
 * out of range; the encoders append through appendVarint. A caller can so decode a record, change
 * the struct and encode it again.
 */
#include "index/fts_layout.h"

#include <cstddef>

namespace {

// SQLite's variable-length integers: big-endian groups of 7 bits, each byte
// but the last with its high bit set; a ninth byte carries 8 bits.
class VarintReader {
 public:
  // Keeps a reference to the bytes, so the string must outlive the reader.
  explicit VarintReader(const std::string& bytes, size_t at = 0) : bytes_(bytes), at_(at) {}

  // Bytes 0x81 0x00 give 1, then 1 * 128 + 0 = 128. On false the cursor stays past the bytes read
  // and `value` may hold part of a number.
  bool read(uint64_t& value) {
    value = 0;
    for (int i = 0; i < 8; ++i) {
      if (at_ >= bytes_.size()) return false;
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value = (value << 7) | (byte & 0x7Fu);
      if ((byte & 0x80u) == 0) return true;
    }
    if (at_ >= bytes_.size()) return false;
    value = (value << 8) | static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }

  // A count or page number: FTS5 reads these as 32-bit values.
  bool readInt(int& value, uint64_t most) {
    // The range check comes before the cast: the limits passed are at most 0x7FFFFFFF, so the
    // value fits an int.
    uint64_t wide = 0;
    if (!read(wide) || wide > most) return false;
    value = static_cast<int>(wide);
    return true;
  }

  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t at_;
};

void appendVarint(std::string& out, uint64_t value) {
  if (value >> 56) {  // nine bytes: the last takes 8 bits whole
    unsigned char bytes[9];
    bytes[8] = static_cast<unsigned char>(value & 0xFF);
    value >>= 8;
    for (int i = 7; i >= 0; --i) {
      bytes[i] = static_cast<unsigned char>((value & 0x7F) | 0x80);
      value >>= 7;
    }
    out.append(reinterpret_cast<const char*>(bytes), 9);
    return;
  }
  unsigned char bytes[8];
  // Groups are gathered lowest first and written in reverse: 300 gives 0xAC, 0x82 and is stored as
  // 0x82 0x2C. The loop runs at least once, so 0 still takes one byte.
  int n = 0;
  do {
    bytes[n++] = static_cast<unsigned char>((value & 0x7F) | 0x80);
    value >>= 7;
  } while (value != 0);
  bytes[0] &= 0x7F;  // the least significant group ends the number
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<char>(bytes[i]));
}

constexpr uint64_t kMostPages = 0x7FFFFFFF;

}  // namespace

int FtsStructure::segmentCount() const {
  int count = 0;
  for (const FtsLevel& level : levels) count += static_cast<int>(level.segments.size());
  return count;
}

std::optional<FtsStructure> decodeFtsStructure(const std::string& blob) {
  if (blob.size() < 4) return std::nullopt;
  FtsStructure out;
  for (int i = 0; i < 4; ++i) out.cookie = (out.cookie << 8) | static_cast<unsigned char>(blob[i]);
  VarintReader in(blob, 4);
  int levels = 0;
  int segments = 0;
  // Counts are bounded before the vectors are resized, so a damaged one cannot ask for a huge
  // allocation.
  if (!in.readInt(levels, kFtsMaxSegments) || !in.readInt(segments, kFtsMaxSegments) || !in.read(out.writeCounter)) {
    return std::nullopt;
  }
  out.levels.resize(static_cast<size_t>(levels));
  int counted = 0;
  for (FtsLevel& level : out.levels) {
    int total = 0;
    if (!in.readInt(level.merging, kFtsMaxSegments) || !in.readInt(total, kFtsMaxSegments) || total < level.merging) {
      return std::nullopt;
    }
    counted += total;
    // Checked before this level's resize, so the levels together never hold more segments than the
    // header announced.
    if (counted > segments) return std::nullopt;
    level.segments.resize(static_cast<size_t>(total));
    for (FtsSegment& segment : level.segments) {
      if (!in.readInt(segment.id, kFtsMaxSegments) || segment.id == 0 || !in.readInt(segment.firstPage, kMostPages) ||
          !in.readInt(segment.lastPage, kMostPages) || segment.lastPage < segment.firstPage) {
        return std::nullopt;
      }
    }
  }
  // Anything left over (a later layout's fields) or a count that does not
  // add up means a record this code must not rewrite.
  if (counted != segments || !in.atEnd()) return std::nullopt;
  // Catches what parses but would be written differently, such as 1 stored in two bytes (0x80
  // 0x01) where appendVarint writes one.
  if (encodeFtsStructure(out) != blob) return std::nullopt;
  return out;
}

std::string encodeFtsStructure(const FtsStructure& structure) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((structure.cookie >> shift) & 0xFF));
  appendVarint(out, structure.levels.size());
  // Counted from the levels themselves, so a segment added to one needs no second update.
  appendVarint(out, static_cast<uint64_t>(structure.segmentCount()));
  appendVarint(out, structure.writeCounter);
  for (const FtsLevel& level : structure.levels) {
    appendVarint(out, static_cast<uint64_t>(level.merging));
    appendVarint(out, level.segments.size());
    for (const FtsSegment& segment : level.segments) {
      appendVarint(out, static_cast<uint64_t>(segment.id));
      appendVarint(out, static_cast<uint64_t>(segment.firstPage));
      appendVarint(out, static_cast<uint64_t>(segment.lastPage));
    }
  }
  return out;
}

std::optional<FtsTotals> decodeFtsTotals(const std::string& blob, int columns) {
  FtsTotals out;
  out.columnTokens.assign(static_cast<size_t>(columns), 0);
  if (blob.empty()) return out;
  VarintReader in(blob);
  if (!in.read(out.rows)) return std::nullopt;
  for (uint64_t& tokens : out.columnTokens) {
    if (!in.read(tokens)) return std::nullopt;
  }
  // Bytes left over mean the record does not fit `columns`, just as running out early does.
  if (!in.atEnd()) return std::nullopt;
  return out;
}

std::string encodeFtsTotals(const FtsTotals& totals) {
  std::string out;
  appendVarint(out, totals.rows);
  for (uint64_t tokens : totals.columnTokens) appendVarint(out, tokens);
  return out;
}
