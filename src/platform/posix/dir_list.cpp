#include "platform/dir_list.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/dir_list_faults.h"
#include "platform/file_read.h"
#include "platform/posix/long_path.h"

namespace {

// --- Virtual file systems ---

// statfs magic numbers of file systems whose entries are kernel objects
// rather than files (values from <linux/magic.h>, spelled out so that older
// headers that lack some still build).
constexpr unsigned long kVirtualMagics[] = {
    0x9fa0,      // proc
    0x62656572,  // sysfs
    0x27e0eb,    // cgroup
    0x63677270,  // cgroup2
    0x64626720,  // debugfs
    0x74726163,  // tracefs
    0x73636673,  // securityfs
    0x6165676c,  // pstore
    0xcafe4a11,  // bpf
    0x62656570,  // configfs
    0x65735543,  // fusectl
    0x1cd1,      // devpts
    0x19800202,  // mqueue
    0x42494e4d,  // binfmt_misc
    0xf97cff8c,  // selinuxfs
    0x43415d53,  // smackfs
    0xde5e81e4,  // efivarfs
    0x6e736673,  // nsfs
    0x7655821,   // resctrl
    0x0187,      // autofs (entering it would mount)
};

// devtmpfs is tmpfs (or ramfs) inside and shares its magic number; only the
// mount table tells it from an ordinary tmpfs such as /tmp.
constexpr unsigned long kTmpfsMagic = 0x01021994;
constexpr unsigned long kRamfsMagic = 0x858458f6;

// The mount table is small; this bounds a pathological one.
constexpr uint64_t kMountTableBudget = 4 << 20;

bool isVirtualMagic(unsigned long type) {
  for (unsigned long magic : kVirtualMagics) {
    if (type == magic) return true;
  }
  return false;
}

// Looks `device` up in the mount table: true when it is mounted as devtmpfs.
bool mountTableSaysDevtmpfs(dev_t device) {
  std::string table;
  if (!readFilePrefix("/proc/self/mountinfo", kMountTableBudget, table)) return false;
  const std::string id = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::string_view rest(table);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // "36 35 0:6 / /dev rw,relatime shared:2 - devtmpfs udev rw,..."
    const size_t first = line.find(' ');
    const size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    const size_t third = second == std::string_view::npos ? second : line.find(' ', second + 1);
    if (third == std::string_view::npos || line.substr(second + 1, third - second - 1) != id) continue;
    const size_t dash = line.find(" - ");
    if (dash == std::string_view::npos) continue;
    const std::string_view type = line.substr(dash + 3, line.find(' ', dash + 3) - (dash + 3));
    if (type == "devtmpfs") return true;
  }
  return false;
}

// Cached per device: a mount keeps its device number while it is mounted.
bool isDevtmpfs(dev_t device) {
  static std::mutex mutex;
  static std::unordered_map<dev_t, bool> known;  // GUARDED_BY(mutex)
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = known.find(device); it != known.end()) return it->second;
  }
  const bool result = mountTableSaysDevtmpfs(device);
  std::lock_guard<std::mutex> lock(mutex);
  known[device] = result;
  return result;
}

// --- Entries ---

constexpr unsigned kEntryStatxMask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;

EntryKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::Regular;
  if (S_ISDIR(mode)) return EntryKind::Directory;
  if (S_ISLNK(mode)) return EntryKind::Symlink;
  return EntryKind::Other;
}

EntryKind kindOfType(unsigned char type) {
  switch (type) {
    case DT_REG:
      return EntryKind::Regular;
    case DT_DIR:
      return EntryKind::Directory;
    case DT_LNK:
      return EntryKind::Symlink;
    default:
      return EntryKind::Other;
  }
}

// Kind and metadata of `name` in the open folder `dirFd`, relative to it:
// no path lookup, no link followed, no automount triggered, nothing
// opened. False (errno set, `out` unchanged) when it cannot be read.
bool readMetadata(int dirFd, const char* name, DirEntry& out) {
  struct statx sx {};
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kEntryStatxMask, &sx) != 0) return false;
  out.kind = kindOfMode(sx.stx_mode);
  if (out.kind == EntryKind::Regular) {
    out.size = static_cast<int64_t>(sx.stx_size);
    out.modified = sx.stx_mtime.tv_sec;
    out.created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : 0;
  }
  return true;
}

int openFolder(const NativeString& path, bool followFinalLink) {
  const ResolvedPath resolved(path);
  if (!resolved.ok()) return -1;
  // O_DIRECTORY fails before anything that is not a folder gets opened.
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followFinalLink ? 0 : O_NOFOLLOW);
  int fd = openRetrying(resolved.dirFd(), resolved.rest(), flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = openRetrying(resolved.dirFd(), resolved.rest(), flags);
  return fd;
}

}  // namespace

struct DirectoryListing::State {
  DIR* dir = nullptr;
  bool withoutEntryTypes = false;
  bool failAfterFirst = false;
  bool handedOut = false;  // an entry was returned
  bool failed = false;

  ~State() {
    if (dir) ::closedir(dir);  // also closes the descriptor
  }
};

DirectoryListing::DirectoryListing(const NativeString& path, bool followFinalLink) {
  const DirectoryListingFaults faults = currentDirectoryListingFaults();
  if (faults.failOpen && faults.failOpen(path)) return;
  const int fd = openFolder(path, followFinalLink);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  state_ = std::make_unique<State>();
  state_->dir = dir;
  state_->withoutEntryTypes = faults.withoutEntryTypes;
  state_->failAfterFirst = faults.failAfterFirst && faults.failAfterFirst(path);
}

DirectoryListing::~DirectoryListing() = default;

bool DirectoryListing::isOpen() const { return state_ != nullptr; }

bool DirectoryListing::onVirtualFileSystem() const {
  if (!state_) return false;
  const int fd = ::dirfd(state_->dir);
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  if (isVirtualMagic(type)) return true;
  if (type != kTmpfsMagic && type != kRamfsMagic) return false;
  struct stat st {};
  return ::fstat(fd, &st) == 0 && isDevtmpfs(st.st_dev);
}

bool DirectoryListing::next(DirEntry& out) {
  if (!state_ || state_->failed) return false;
  if (state_->failAfterFirst && state_->handedOut) {
    state_->failed = true;
    return false;
  }
  const int fd = ::dirfd(state_->dir);
  for (;;) {
    // readdir returns null both at the end and on an error; only errno,
    // cleared beforehand, tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(state_->dir);
    if (!entry) {
      state_->failed = errno != 0;
      return false;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;

    const unsigned char type = state_->withoutEntryTypes ? static_cast<unsigned char>(DT_UNKNOWN) : entry->d_type;
    out = DirEntry();
    out.kind = kindOfType(type);
    // FIFOs, sockets and devices are told by their type alone: never
    // stat'ed, never opened. Files, and entries of no given type, are.
    if ((type == DT_REG || type == DT_UNKNOWN) && !readMetadata(fd, name, out)) {
      // Gone since it was listed, or of a type that cannot be told. A
      // regular file whose metadata cannot be read stays, found by name.
      if (errno == ENOENT || type == DT_UNKNOWN) continue;
    }
    out.name.assign(name);
    state_->handedOut = true;
    return true;
  }
}

bool DirectoryListing::failed() const { return state_ && state_->failed; }
