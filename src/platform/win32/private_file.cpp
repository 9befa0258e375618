#include "platform/private_file.h"

#include <algorithm>

#include "platform/win32/win32_files.h"

namespace {

// True when the test seam lets `step` happen.
bool stepAllowed(FileStep step, const NativeString& path, const NativeString& target = NativeString()) {
  return privateFileSeam().allowStep(step, path, target);
}

// One ReadFile or WriteFile request at most this large (their counts are
// 32-bit, and smaller requests keep each call short).
constexpr size_t kTransferChunk = size_t{8} << 20;

constexpr intptr_t kNoFile = -1;

bool isMissingError(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Closes and forgets `handle`; true when the system reported no error.
bool closeHandle(intptr_t& handle) {
  if (handle == kNoFile) return true;
  const HANDLE file = handleOf(handle);
  handle = kNoFile;
  return CloseHandle(file) != FALSE;
}

}  // namespace

PrivateFileWriter::~PrivateFileWriter() {
  if (handle_ == kNoFile) return;
  closeHandle(handle_);
  removePrivateFile(path_);
}

bool PrivateFileWriter::create(const NativeString& path) {
  if (handle_ != kNoFile || !stepAllowed(FileStep::kCreate, path)) return false;
  // CREATE_NEW: an existing file or link at the path is never written
  // through. The file is the user's alone from its first instant, and
  // nobody else may open it while it is written.
  PrivateSecurity security(/*inheritable=*/false);
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_WRITE, 0, security.attributes(), CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  handle_ = reinterpret_cast<intptr_t>(file.release());
  path_ = path;
  failed_ = false;
  return true;
}

bool PrivateFileWriter::append(std::span<const uint8_t> bytes) {
  if (handle_ == kNoFile || failed_) return false;
  // A refused write stores only the first half, as a crash in the middle
  // would.
  const bool allowed = stepAllowed(FileStep::kWrite, path_);
  const size_t want = allowed ? bytes.size() : bytes.size() / 2;
  size_t done = 0;
  while (done < want) {
    DWORD put = 0;
    const DWORD piece = static_cast<DWORD>(std::min(want - done, kTransferChunk));
    if (!WriteFile(handleOf(handle_), bytes.data() + done, piece, &put, nullptr) || put == 0) break;
    done += put;
  }
  failed_ = !allowed || done != want;
  return !failed_;
}

bool PrivateFileWriter::finish() {
  if (handle_ == kNoFile) return false;
  bool ok = !failed_ && stepAllowed(FileStep::kFlush, path_) && FlushFileBuffers(handleOf(handle_));
  const bool closeAllowed = stepAllowed(FileStep::kClose, path_);
  ok = closeHandle(handle_) && closeAllowed && ok;
  if (!ok) removePrivateFile(path_);
  return ok;
}

PrivateFileReader::~PrivateFileReader() { closeHandle(handle_); }

void PrivateFileReader::close() { closeHandle(handle_); }

WholeFileRead PrivateFileReader::open(const NativeString& path) {
  closeHandle(handle_);
  size_ = 0;
  if (!stepAllowed(FileStep::kRead, path)) return WholeFileRead::kFailed;
  // The entry itself (a link is opened as the link, and refused below).
  // Others may keep it open for writing, as POSIX allows: the vault reads
  // the index while a SQLite connection of its own (which writes nothing)
  // checks it. A file that changes while it is read shows in its size.
  WinHandle file(CreateFileW(extendedPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN,
                             nullptr));
  if (!file.valid()) return isMissingError(GetLastError()) ? WholeFileRead::kMissing : WholeFileRead::kFailed;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))) {
    return WholeFileRead::kFailed;
  }
  handle_ = reinterpret_cast<intptr_t>(file.release());
  path_ = path;
  size_ = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return WholeFileRead::kOk;
}

bool PrivateFileReader::read(std::span<uint8_t> out) {
  if (handle_ == kNoFile || !stepAllowed(FileStep::kRead, path_)) return false;
  size_t done = 0;
  while (done < out.size()) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min(out.size() - done, kTransferChunk));
    if (!ReadFile(handleOf(handle_), out.data() + done, want, &got, nullptr) || got == 0) return false;
    done += got;
  }
  return true;
}

bool PrivateFileReader::atEnd() {
  if (handle_ == kNoFile) return false;
  uint8_t probe = 0;
  DWORD got = 0;
  return ReadFile(handleOf(handle_), &probe, 1, &got, nullptr) && got == 0;
}

bool renameFile(const NativeString& from, const NativeString& to) {
  if (!stepAllowed(FileStep::kRename, from, to)) return false;
  // Replaces an existing `to` in one step, and returns only once the new
  // name is on disk.
  return MoveFileExW(extendedPath(from).c_str(), extendedPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool removePrivateFile(const NativeString& path) {
  if (!stepAllowed(FileStep::kRemove, path)) return false;
  return DeleteFileW(extendedPath(path).c_str()) || isMissingError(GetLastError());
}

bool syncDirectory(const NativeString& path) {
  if (!stepAllowed(FileStep::kSyncDirectory, path)) return false;
  // NTFS logs changes of folder entries in its journal, and every rename
  // here is made with MOVEFILE_WRITE_THROUGH: there is nothing left to
  // flush. The folder must still be there.
  const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
