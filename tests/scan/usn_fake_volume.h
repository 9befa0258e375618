#pragma once

// A scripted NTFS volume for the tests of the USN enumeration: byte-exact
// USN_RECORD_V2 replies built by a small encoder, served one per
// FSCTL_ENUM_USN_DATA call, with every call recorded.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ntfs_volume.h"
#include "scan/usn_enumeration.h"

namespace usn_test {

// Record numbers of a small volume; the root folder is record 5.
inline constexpr uint64_t kRoot = 5;
// A FILETIME of 2021-01-01 00:00:00 UTC and its Unix seconds.
inline constexpr uint64_t kFileTime2021 = 132539328000000000ull;
inline constexpr int64_t kUnix2021 = 1609459200;
inline constexpr uint32_t kDirectory = 0x10;
inline constexpr size_t kReadBufferBytes = 4194304;

// The file reference number of record `record` with sequence number `sequence`.
inline uint64_t ref(uint64_t record, uint16_t sequence = 1) {
  return (static_cast<uint64_t>(sequence) << 48) | record;
}

inline void putU16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}
inline void putU32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void putU64(std::string& out, size_t at, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Field offsets of USN_RECORD_V2, for tests that damage a record.
inline constexpr size_t kRecordLengthAt = 0;
inline constexpr size_t kMajorVersionAt = 4;
inline constexpr size_t kFileReferenceAt = 8;
inline constexpr size_t kFileNameLengthAt = 56;
inline constexpr size_t kFileNameOffsetAt = 58;
inline constexpr size_t kFixedBytes = 60;

struct Entry {
  uint64_t reference = 0;
  uint64_t parent = 0;
  std::u16string name;
  uint32_t attributes = 0;
  uint64_t timeStamp = kFileTime2021;
};

inline Entry dir(uint64_t reference, uint64_t parent, std::u16string name) {
  return Entry{reference, parent, std::move(name), kDirectory, kFileTime2021};
}
inline Entry file(uint64_t reference, uint64_t parent, std::u16string name, uint64_t timeStamp = kFileTime2021) {
  return Entry{reference, parent, std::move(name), 0x20, timeStamp};
}

// One USN_RECORD_V2: the 60-byte fixed part, the name, zero padding to a
// multiple of 8 bytes (as the system packs them).
inline std::string encodeRecord(const Entry& e) {
  const size_t nameBytes = e.name.size() * 2;
  const size_t length = (kFixedBytes + nameBytes + 7) / 8 * 8;
  std::string out(length, '\0');
  putU32(out, kRecordLengthAt, static_cast<uint32_t>(length));
  putU16(out, kMajorVersionAt, 2);
  putU16(out, 6, 0);  // MinorVersion
  putU64(out, kFileReferenceAt, e.reference);
  putU64(out, 16, e.parent);
  putU64(out, 24, 0x1234);  // Usn
  putU64(out, 32, e.timeStamp);
  putU32(out, 40, 0);  // Reason
  putU32(out, 44, 0);  // SourceInfo
  putU32(out, 48, 0);  // SecurityId
  putU32(out, 52, e.attributes);
  putU16(out, kFileNameLengthAt, static_cast<uint16_t>(nameBytes));
  putU16(out, kFileNameOffsetAt, static_cast<uint16_t>(kFixedBytes));
  for (size_t i = 0; i < e.name.size(); ++i) putU16(out, kFixedBytes + 2 * i, static_cast<uint16_t>(e.name[i]));
  return out;
}

// A reply: the next start number, then the records back to back.
inline std::string encodeReply(uint64_t nextStart, const std::vector<std::string>& records) {
  std::string out(8, '\0');
  putU64(out, 0, nextStart);
  for (const std::string& r : records) out += r;
  return out;
}
inline std::string encodeReply(uint64_t nextStart, const std::vector<Entry>& entries) {
  std::vector<std::string> records;
  for (const Entry& e : entries) records.push_back(encodeRecord(e));
  return encodeReply(nextStart, records);
}

// What one FSCTL_ENUM_USN_DATA call answers: the reply, or the error code.
struct Read {
  std::string reply;
  uint32_t error = 0;  // non-zero: the call fails with this code
};

inline Read reply(std::string bytes) { return Read{std::move(bytes), 0}; }
inline Read failure(uint32_t error) { return Read{std::string(), error}; }

// The whole volume in one reply, then the end of the table.
inline std::vector<Read> oneReply(const std::vector<Entry>& entries) {
  return {reply(encodeReply(0x10000, entries)), failure(kNtfsErrorHandleEof)};
}

struct FakeVolume {
  NativeString fileSystem = TW_NATIVE("NTFS");
  bool answersFileSystem = true;
  uint32_t openError = 0;     // non-zero: opening fails with it
  std::vector<Read> reads;    // served in order; after them the end of the table
  std::function<void()> onClose;  // runs when the handle is closed

  // What was asked.
  std::vector<NativeString> askedVolumes;
  std::vector<NativeString> openedDevices;
  std::vector<UsnEnumRequest> requests;
  int closes = 0;
  int enumCallsAfterClose = 0;

  NtfsVolumeAccess access() {
    NtfsVolumeAccess a;
    a.fileSystemName = [this](const NativeString& volumeRoot, NativeString& name) {
      askedVolumes.push_back(volumeRoot);
      if (!answersFileSystem) return false;
      name = fileSystem;
      return true;
    };
    a.openVolume = [this](const NativeString& device, NtfsVolumeHandle& handle, uint32_t& error) {
      openedDevices.push_back(device);
      if (openError != 0) {
        error = openError;
        return false;
      }
      handle = this;
      return true;
    };
    a.enumUsnData = [this](NtfsVolumeHandle handle, const UsnEnumRequest& request, unsigned char* buffer,
                           size_t capacity, size_t& replyBytes, uint32_t& error) {
      EXPECT_EQ(handle, static_cast<NtfsVolumeHandle>(this));
      EXPECT_EQ(capacity, kReadBufferBytes);
      if (closes > 0) ++enumCallsAfterClose;
      const size_t index = requests.size();
      requests.push_back(request);
      if (index >= reads.size()) {
        error = kNtfsErrorHandleEof;
        return false;
      }
      const Read& r = reads[index];
      if (r.error != 0) {
        error = r.error;
        return false;
      }
      EXPECT_LE(r.reply.size(), capacity);
      std::memcpy(buffer, r.reply.data(), r.reply.size());
      replyBytes = r.reply.size();
      return true;
    };
    a.closeVolume = [this](NtfsVolumeHandle handle) {
      EXPECT_EQ(handle, static_cast<NtfsVolumeHandle>(this));
      ++closes;
      if (onClose) onClose();
    };
    return a;
  }
};

// Puts `volume` in place of the platform's volume access for the scope.
class ScopedFakeVolume {
 public:
  explicit ScopedFakeVolume(FakeVolume& volume) { setNtfsVolumeAccess(volume.access()); }
  ~ScopedFakeVolume() { restoreNtfsVolumeAccess(); }
  ScopedFakeVolume(const ScopedFakeVolume&) = delete;
  ScopedFakeVolume& operator=(const ScopedFakeVolume&) = delete;
};

// The lines of the log in the current folder.
inline std::vector<std::string> logLines() {
  std::vector<std::string> lines;
  std::ifstream in("tarnwick.log");
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace usn_test
