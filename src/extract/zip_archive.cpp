#include "extract/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <string>

#include "extract/zip_directory.h"

namespace {

// Bytes asked of libzip per read call.
constexpr size_t kReadChunk = 64 << 10;

// libzip parses the whole central directory when it opens an archive, with
// a few hundred bytes per entry and per extra-field record: a hostile
// directory of tiny records would cost ten times its own size. Archives
// beyond these counts are not handed to it. Office documents hold a few
// hundred parts; 65,535 is the most a ZIP without ZIP64 records can hold.
constexpr uint64_t kMaxEntries = 0xFFFF;
constexpr uint64_t kMaxExtraFieldRecords = 0x10000;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

}  // namespace

ZipArchive::~ZipArchive() {
  if (archive_) zip_discard(archive_);  // read-only: nothing to write back
}

bool ZipArchive::open(std::string_view bytes) {
  if (archive_ || bytes.empty()) return false;
  ZipDirectory directory;
  if (!directory.open(bytes) || directory.entryCount() > kMaxEntries ||
      directory.extraFieldRecords() > kMaxExtraFieldRecords) {
    return false;
  }
  zip_error_t error;
  zip_error_init(&error);
  // freep 0: the source borrows the caller's bytes.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    // On success the archive owns the source; on failure it is still ours.
    if (!archive_) zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive_ != nullptr;
}

uint64_t ZipArchive::entryCount() const {
  if (!archive_) return 0;
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  return n > 0 ? static_cast<uint64_t>(n) : 0;
}

const char* ZipArchive::entryName(uint64_t index) const {
  if (!archive_) return nullptr;
  return zip_get_name(archive_, index, ZIP_FL_ENC_RAW);
}

ZipArchive::ReadResult ZipArchive::readEntry(uint64_t index, uint64_t cap,
                                             const std::function<bool(std::string_view)>& consume,
                                             uint64_t& produced) const {
  produced = 0;
  if (!archive_) return ReadResult::kFailed;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(archive_, index, ZIP_FL_ENC_RAW, &st) != 0) return ReadResult::kFailed;
  if (!(st.valid & ZIP_STAT_COMP_METHOD) ||
      (st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE)) {
    return ReadResult::kFailed;
  }
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
    return ReadResult::kFailed;
  }
  ZipFile file(zip_fopen_index(archive_, index, 0));
  if (!file) return ReadResult::kFailed;
  std::string buffer(kReadChunk, '\0');
  while (produced < cap) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), cap - produced));
    const zip_int64_t got = zip_fread(file.get(), buffer.data(), want);
    if (got < 0) return ReadResult::kFailed;
    if (got == 0) return ReadResult::kComplete;
    produced += static_cast<uint64_t>(got);
    if (!consume(std::string_view(buffer.data(), static_cast<size_t>(got)))) return ReadResult::kStopped;
  }
  return ReadResult::kStopped;
}
