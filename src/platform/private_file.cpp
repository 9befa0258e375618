// The private file reader and writer and the whole-file routines of
// private_file.h, over the per-OS primitives of private_file_os.h.

#include "platform/private_file.h"

#include <limits>
#include <new>

#include "platform/private_file_os.h"
#include "platform/secure_memory.h"

namespace {

// A large file is handed to the disk in stretches of this size while it is
// written: the disk works while the caller computes the next bytes, the
// flush at the end has only the last stretches left, and dirty pages never
// pile up by gigabytes (the kernel starts on its own only at a tenth of
// memory).
constexpr uint64_t kWriteBehindBytes = uint64_t{32} << 20;

// Erases bytes that may be secret before the buffer is given up.
void wipeAndClear(std::vector<uint8_t>& bytes) {
  wipeMemory(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace

PrivateFileWriter::~PrivateFileWriter() {
  if (handle_ == kNoFile) return;
  closeFile(handle_);
  removePrivateFile(path_);
}

bool PrivateFileWriter::create(const NativeString& path) {
  if (handle_ != kNoFile || !stepAllowed(FileStep::kCreate, path)) return false;
  const bool made = createPrivate(path, handle_);
  if (handle_ == kNoFile) return false;
  path_ = path;
  failed_ = !made;
  return made;
}

bool PrivateFileWriter::append(std::span<const uint8_t> bytes) {
  if (handle_ == kNoFile || failed_) return false;
  // A refused write stores only the first half, as a crash in the middle
  // would.
  const bool allowed = stepAllowed(FileStep::kWrite, path_);
  const size_t want = allowed ? bytes.size() : bytes.size() / 2;
  const bool written = writeAllTo(handle_, bytes.data(), want);
  failed_ = !allowed || !written;
  if (failed_) return false;
  written_ += want;
  writeBehind();
  return true;
}

void PrivateFileWriter::writeBehind() {
  while (written_ - handedOn_ >= kWriteBehindBytes) {
    startWriteBack(handle_, handedOn_, kWriteBehindBytes);
    // The stretch before this one is on its way before more is written.
    if (handedOn_ >= kWriteBehindBytes) awaitWriteBack(handle_, handedOn_ - kWriteBehindBytes, kWriteBehindBytes);
    handedOn_ += kWriteBehindBytes;
  }
}

bool PrivateFileWriter::finish() {
  if (handle_ == kNoFile) return false;
  bool ok = !failed_ && stepAllowed(FileStep::kFlush, path_) && flushToDisk(handle_);
  const bool closeAllowed = stepAllowed(FileStep::kClose, path_);
  ok = closeFile(handle_) && closeAllowed && ok;
  if (!ok) removePrivateFile(path_);
  return ok;
}

HeldDeletion::~HeldDeletion() { release(); }

HeldDeletion::HeldDeletion(HeldDeletion&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoFile; }

HeldDeletion& HeldDeletion::operator=(HeldDeletion&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = kNoFile;
  }
  return *this;
}

void HeldDeletion::release() { closeFile(handle_); }

bool removePrivateFileHeld(const NativeString& path, HeldDeletion& held) {
  held.release();
  intptr_t handle = openToHoldDeletion(path);
  if (!removePrivateFile(path)) {
    closeFile(handle);
    return false;
  }
  held.handle_ = handle;
  return true;
}

PrivateFileReader::~PrivateFileReader() { closeFile(handle_); }

void PrivateFileReader::close() { closeFile(handle_); }

WholeFileRead PrivateFileReader::open(const NativeString& path) {
  closeFile(handle_);
  size_ = 0;
  if (!stepAllowed(FileStep::kRead, path)) return WholeFileRead::kFailed;
  const WholeFileRead opened = openPrivateForReading(path, handle_, size_);
  if (opened != WholeFileRead::kOk) {
    closeFile(handle_);
    size_ = 0;
    return opened;
  }
  path_ = path;
  return WholeFileRead::kOk;
}

bool PrivateFileReader::read(std::span<uint8_t> out) {
  if (handle_ == kNoFile || !stepAllowed(FileStep::kRead, path_)) return false;
  return readAllFrom(handle_, out.data(), out.size());
}

bool PrivateFileReader::atEnd() {
  if (handle_ == kNoFile) return false;
  return readsAtEnd(handle_);
}

WholeFileRead readWholeFile(const NativeString& path, uint64_t limit, std::vector<uint8_t>& out) {
  out.clear();
  PrivateFileReader reader;
  if (const WholeFileRead opened = reader.open(path); opened != WholeFileRead::kOk) return opened;
  const uint64_t size = reader.size();
  if (size > limit || size > std::numeric_limits<size_t>::max() / 2) return WholeFileRead::kTooLarge;
  try {
    out.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    out.clear();
    return WholeFileRead::kFailed;
  }
  // A file that shrinks or grows while it is read is being written by
  // someone: its bytes are no consistent whole.
  if (!reader.read(out) || !reader.atEnd()) {
    wipeAndClear(out);
    return WholeFileRead::kFailed;
  }
  return WholeFileRead::kOk;
}

bool writePrivateFile(const NativeString& path, std::span<const uint8_t> bytes) {
  PrivateFileWriter writer;
  return writer.create(path) && writer.append(bytes) && writer.finish();
}
