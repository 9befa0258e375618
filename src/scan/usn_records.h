#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "platform/native_path.h"

// One entry of the master file table, kept while an enumeration runs.
struct UsnNode {
  NativeString name;        // the file or folder name, one component
  uint64_t parent = 0;      // the parent folder's file reference number
  uint32_t attributes = 0;  // FileAttributes of the record
  int64_t timestamp = 0;    // the record's TimeStamp in Unix seconds
  bool isDir = false;       // FILE_ATTRIBUTE_DIRECTORY is set
};

// Every entry read so far, by file reference number.
using UsnNodeMap = std::unordered_map<uint64_t, UsnNode>;

// A reply of FSCTL_ENUM_USN_DATA: the next StartFileReferenceNumber, then
// USN_RECORD_V2 records packed back to back, each RecordLength bytes long
// (little-endian throughout).
inline constexpr size_t kUsnReplyHeaderBytes = 8;
// The fixed part of USN_RECORD_V2, up to its FileName.
inline constexpr size_t kUsnRecordFixedBytes = 60;
inline constexpr uint16_t kUsnRecordVersion = 2;

// The StartFileReferenceNumber for the next call: the reply's first 8 bytes.
// `size` must be at least kUsnReplyHeaderBytes.
uint64_t usnReplyNextStart(const unsigned char* reply, size_t size);

// Stores each usable record of `reply` (its `size` bytes, header included)
// in `nodes` under its FileReferenceNumber, a repeat replacing the earlier
// entry, and returns how many it stored. The walk stops at a record whose
// fixed part does not fit, whose RecordLength is below 60 or which runs past
// the reply; it skips records of another version, with a zero name length,
// reference number or first name unit, or whose name lies outside the
// record. Never reads outside the `size` bytes.
uint64_t parseUsnRecords(const unsigned char* reply, size_t size, UsnNodeMap& nodes);
