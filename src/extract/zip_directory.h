#pragma once

#include <cstdint>
#include <string_view>

// The central directory of a ZIP archive held in memory, read in place: no
// copy and nothing allocated per entry, so a hostile directory of millions
// of records costs no memory. Handles ZIP64 end records. Entry names are the
// bytes stored in the directory (up to a first zero byte), unconverted.
// One object per thread; the bytes must outlive it.
class ZipDirectory {
 public:
  // Finds the end record and checks every directory record (signature and
  // bounds). False when `bytes` hold no readable ZIP directory, for example
  // an archive cut short before its end.
  bool open(std::string_view bytes);

  uint64_t entryCount() const { return count_; }
  // Records in the extra fields of all entries (each a few bytes long at
  // the least): what a ZIP library that parses them all may allocate for.
  uint64_t extraFieldRecords() const { return extraRecords_; }

  // Calls `visit(name)` for the entries in directory order until it
  // returns false.
  template <typename Visit>
  void forEachName(Visit visit) const {
    uint64_t at = start_;
    for (uint64_t i = 0; i < count_; ++i) {
      const Record r = record(at);
      if (!visit(r.name)) return;
      at = r.next;
    }
  }

 private:
  struct Record {
    bool ok = false;
    std::string_view name;
    std::string_view extra;
    uint64_t next = 0;
  };
  Record record(uint64_t at) const;

  std::string_view bytes_;
  uint64_t start_ = 0;  // offset of the first record
  uint64_t end_ = 0;    // end of the directory
  uint64_t count_ = 0;
  uint64_t extraRecords_ = 0;
};
