#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

struct zip;

// A ZIP archive read from bytes in memory, read-only. Entry names are the
// bytes stored in the archive, unconverted. Entries are read in a streaming
// way with a cap on the bytes produced, so a small archive that inflates to
// gigabytes costs no more than the cap. One object per thread; the bytes
// given to open() must outlive the object.
class ZipArchive {
 public:
  ZipArchive() = default;
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Reads the central directory of `bytes`. False when they are not a ZIP
  // archive (or its directory lies beyond them), and for archives with more
  // than 65,535 entries or extra-field records, which would cost the ZIP
  // library many times their size in memory.
  bool open(std::string_view bytes);

  // Number of entries in the central directory; 0 before a successful open.
  uint64_t entryCount() const;

  // The stored name of entry `index` (up to its first zero byte), or null
  // when the entry cannot be read. Valid until the object goes away.
  const char* entryName(uint64_t index) const;

  enum class ReadResult {
    kComplete,  // the entry was read to its end and passed its checksum
    kStopped,   // the consumer asked to stop, or `cap` bytes were produced
    kFailed,    // it cannot be read: unsupported method, encrypted, corrupt
  };

  // Gives the uncompressed bytes of entry `index` to `consume` in chunks,
  // until the end of the entry, until `consume` returns false, or until `cap`
  // bytes have been given. `produced` receives the number of bytes given.
  // Only stored and deflated entries are read, as ZIP readers commonly do.
  ReadResult readEntry(uint64_t index, uint64_t cap, const std::function<bool(std::string_view)>& consume,
                       uint64_t& produced) const;

 private:
  zip* archive_ = nullptr;
};
