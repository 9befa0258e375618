#include "platform/dir_list.h"

#include "platform/dir_list_faults.h"
#include "platform/win32/win32_files.h"

namespace {

bool isDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

// The entry as the walk sees it. Links (symbolic links, junctions, mount
// points) are reported as links and never entered; a file or folder whose
// reparse point only stores its data elsewhere (a cloud placeholder, a
// deduplicated file) is what it is, with its cloud attributes.
void fillEntry(const WIN32_FIND_DATAW& data, DirEntry& out) {
  out = DirEntry();
  out.name.assign(data.cFileName);
  const DWORD attributes = data.dwFileAttributes;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && isLinkReparseTag(data.dwReserved0)) {
    out.kind = EntryKind::Symlink;
    return;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.kind = EntryKind::Directory;
    return;
  }
  if (attributes & FILE_ATTRIBUTE_DEVICE) {
    out.kind = EntryKind::Other;
    return;
  }
  out.kind = EntryKind::Regular;
  out.size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  out.modified = unixSecondsOfFileTime(data.ftLastWriteTime);
  out.created = unixSecondsOfFileTime(data.ftCreationTime);
  out.cloud = hasCloudAttributes(attributes);
}

// True when the folder at `path` is itself a link.
bool isLink(const NativeString& path) {
  const DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
         isLinkReparseTag(reparseTagOf(path));
}

}  // namespace

struct DirectoryListing::State {
  HANDLE find = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW pending{};  // the entry FindFirstFileExW returned, not yet handed out
  bool havePending = false;
  bool ended = false;
  bool failAfterFirst = false;
  bool handedOut = false;  // an entry was returned
  bool failed = false;

  ~State() {
    if (find != INVALID_HANDLE_VALUE) FindClose(find);
  }
};

DirectoryListing::DirectoryListing(const NativeString& path, bool followFinalLink) {
  const DirectoryListingFaults faults = currentDirectoryListingFaults();
  if (faults.failOpen && faults.failOpen(path)) return;
  if (path.empty()) return;
  if (!followFinalLink && isLink(path)) return;
  const NativeString pattern = joinPath(extendedPath(path), L"*");
  auto state = std::make_unique<State>();
  // The basic information level leaves out the short name; the large fetch
  // asks for the entries in bigger blocks.
  state->find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &state->pending, FindExSearchNameMatch,
                                 nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (state->find == INVALID_HANDLE_VALUE) {
    // A drive's root folder with no entries at all has no "." either: it is
    // an open, empty listing. Anything else could not be listed.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return;
    DWORD attributes = GetFileAttributesW(extendedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    state->ended = true;
  } else {
    state->havePending = true;
  }
  state->failAfterFirst = faults.failAfterFirst && faults.failAfterFirst(path);
  state_ = std::move(state);
}

DirectoryListing::~DirectoryListing() = default;

bool DirectoryListing::isOpen() const { return state_ != nullptr; }

// Windows has no kernel-object file systems mounted among the user's files.
bool DirectoryListing::onVirtualFileSystem() const { return false; }

bool DirectoryListing::next(DirEntry& out) {
  if (!state_ || state_->ended) return false;
  if (state_->failAfterFirst && state_->handedOut) {
    state_->ended = state_->failed = true;
    return false;
  }
  for (;;) {
    WIN32_FIND_DATAW data{};
    if (state_->havePending) {
      data = state_->pending;
      state_->havePending = false;
    } else if (!FindNextFileW(state_->find, &data)) {
      state_->ended = true;
      state_->failed = GetLastError() != ERROR_NO_MORE_FILES;
      return false;
    }
    if (isDotEntry(data.cFileName)) continue;
    fillEntry(data, out);
    state_->handedOut = true;
    return true;
  }
}

bool DirectoryListing::failed() const { return state_ && state_->failed; }
