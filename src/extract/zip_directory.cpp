#include "extract/zip_directory.h"

#include <algorithm>

namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kRecordSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kRecordSize = 46;
// The end record sits in the last 22 bytes plus a comment of up to 65,535.
constexpr size_t kMaxComment = 0xFFFF;

uint64_t readLe(std::string_view bytes, uint64_t at, int width) {
  uint64_t v = 0;
  for (int i = width - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<uint64_t>(i)]);
  return v;
}

bool fits(std::string_view bytes, uint64_t at, uint64_t size) {
  return at <= bytes.size() && size <= bytes.size() - at;
}

// The offset of the end-of-directory record, searched from the end as ZIP
// readers do; npos when there is none.
size_t findEndRecord(std::string_view bytes) {
  if (bytes.size() < kEndSize) return std::string_view::npos;
  const size_t last = bytes.size() - kEndSize;
  const size_t first = last > kMaxComment ? last - kMaxComment : 0;
  for (size_t at = last + 1; at-- > first;) {
    if (readLe(bytes, at, 4) == kEndSignature) return at;
  }
  return std::string_view::npos;
}

}  // namespace

ZipDirectory::Record ZipDirectory::record(uint64_t at) const {
  Record r;
  if (at < start_ || !fits(bytes_, at, kRecordSize) || at + kRecordSize > end_) return r;
  if (readLe(bytes_, at, 4) != kRecordSignature) return r;
  const uint64_t nameLength = readLe(bytes_, at + 28, 2);
  const uint64_t extraLength = readLe(bytes_, at + 30, 2);
  const uint64_t commentLength = readLe(bytes_, at + 32, 2);
  r.next = at + kRecordSize + nameLength + extraLength + commentLength;
  if (r.next > end_) return r;
  std::string_view name = bytes_.substr(at + kRecordSize, nameLength);
  r.name = name.substr(0, std::min(name.find('\0'), name.size()));
  r.extra = bytes_.substr(at + kRecordSize + nameLength, extraLength);
  r.ok = true;
  return r;
}

bool ZipDirectory::open(std::string_view bytes) {
  bytes_ = bytes;
  count_ = 0;
  extraRecords_ = 0;
  const size_t endAt = findEndRecord(bytes);
  if (endAt == std::string_view::npos) return false;
  // One disk only, as every reader of ordinary archives assumes.
  if (readLe(bytes, endAt + 4, 2) != 0 || readLe(bytes, endAt + 6, 2) != 0) return false;
  uint64_t count = readLe(bytes, endAt + 10, 2);
  uint64_t size = readLe(bytes, endAt + 12, 4);
  uint64_t offset = readLe(bytes, endAt + 16, 4);
  if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
    // ZIP64: a locator just before the end record points at the real one.
    if (endAt < kZip64LocatorSize) return false;
    const uint64_t locator = endAt - kZip64LocatorSize;
    if (readLe(bytes, locator, 4) != kZip64LocatorSignature) return false;
    const uint64_t end64 = readLe(bytes, locator + 8, 8);
    if (!fits(bytes, end64, kZip64EndSize) || readLe(bytes, end64, 4) != kZip64EndSignature) return false;
    count = readLe(bytes, end64 + 32, 8);
    size = readLe(bytes, end64 + 40, 8);
    offset = readLe(bytes, end64 + 48, 8);
  }
  if (!fits(bytes, offset, size) || count > size / kRecordSize) return false;
  start_ = offset;
  end_ = offset + size;
  // Check every record once, so that a broken directory opens as nothing
  // rather than as a partial list.
  uint64_t at = start_;
  uint64_t extraRecords = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const Record r = record(at);
    if (!r.ok) return false;
    for (uint64_t e = 0; e + 4 <= r.extra.size(); e += 4 + readLe(r.extra, e + 2, 2)) ++extraRecords;
    at = r.next;
  }
  count_ = count;
  extraRecords_ = extraRecords;
  return true;
}
