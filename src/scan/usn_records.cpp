/*
 * Decodes raw replies of the NTFS enumeration into map entries that link each name to its parent's
 * reference. parseUsnRecords walks the reply and checks that each record fits before storeRecord
 * reads its fields, so storeRecord only has to check where the name lies. Nothing is kept here
 * between calls: entries gather in the caller's map, and usnReplyNextStart reads from the same
 * reply where the next call begins.
 */
#include "scan/usn_records.h"

#include <string>

#include "platform/ntfs_volume.h"
#include "scan/file_attributes.h"
#include "scan/file_time.h"

namespace {

// Offsets of the fields of USN_RECORD_V2 that the enumeration uses.
constexpr size_t kRecordLengthAt = 0;
constexpr size_t kMajorVersionAt = 4;
constexpr size_t kFileReferenceAt = 8;
constexpr size_t kParentReferenceAt = 16;
constexpr size_t kTimeStampAt = 32;
constexpr size_t kFileAttributesAt = 52;
constexpr size_t kFileNameLengthAt = 56;
constexpr size_t kFileNameOffsetAt = 58;

// Little-endian reads that need no alignment.
uint16_t readU16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t readU32(const unsigned char* p) {
  // Each byte is widened before its shift: as a promoted int, 0x80 << 24 would not fit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint64_t readU64(const unsigned char* p) {
  return static_cast<uint64_t>(readU32(p)) | (static_cast<uint64_t>(readU32(p + 4)) << 32);
}

// Stores the record at `record` (RecordLength `length`, already known to lie
// inside the reply) unless it is one to skip. True when stored.
bool storeRecord(const unsigned char* record, uint32_t length, UsnNodeMap& nodes) {
  // Checked first because the field offsets hold for version 2 only.
  if (readU16(record + kMajorVersionAt) != kUsnRecordVersion) return false;
  const uint64_t reference = readU64(record + kFileReferenceAt);
  const size_t nameBytes = readU16(record + kFileNameLengthAt);
  const size_t nameOffset = readU16(record + kFileNameOffsetAt);
  // Both values come from 16-bit fields, so the sum cannot wrap. With length 64 and offset 60, 4
  // name bytes fit and 6 do not.
  if (nameBytes == 0 || reference == 0 || nameOffset + nameBytes > length) return false;

  // An odd last byte is dropped; a 1-byte name gives 0 units and is caught by the empty test
  // below.
  const size_t units = nameBytes / 2;
  std::u16string name(units, u'\0');
  for (size_t i = 0; i < units; ++i) name[i] = static_cast<char16_t>(readU16(record + nameOffset + 2 * i));
  if (name.empty() || name[0] == u'\0') return false;

  UsnNode node;
  node.name = volumeNameToNative(name);
  node.parent = readU64(record + kParentReferenceAt);
  node.attributes = readU32(record + kFileAttributesAt);
  node.timestamp = fileTimeToUnix(readU64(record + kTimeStampAt));
  node.isDir = (node.attributes & kAttributeDirectory) != 0;
  nodes.insert_or_assign(reference, std::move(node));
  return true;
}

}  // namespace

uint64_t usnReplyNextStart(const unsigned char* reply, size_t size) {
  return size >= kUsnReplyHeaderBytes ? readU64(reply) : 0;
}

uint64_t parseUsnRecords(const unsigned char* reply, size_t size, UsnNodeMap& nodes) {
  uint64_t stored = 0;
  size_t offset = kUsnReplyHeaderBytes;
  // The first test keeps the unsigned subtraction from wrapping when the reply is shorter than its
  // header.
  while (offset <= size && size - offset >= kUsnRecordFixedBytes) {
    const unsigned char* record = reply + offset;
    const uint32_t length = readU32(record + kRecordLengthAt);
    // The lower bound also guarantees progress: a length of 0 would repeat the same record
    // forever.
    if (length < kUsnRecordFixedBytes || length > size - offset) break;
    if (storeRecord(record, length, nodes)) ++stored;
    // Skipped records are stepped over too, so one unusable entry does not end the walk.
    offset += length;
  }
  return stored;
}
