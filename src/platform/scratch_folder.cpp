// The shared part of scratch_folder.h: the bounded copy, over the per-OS
// file primitives (scratch_folder_os.h).

#include "platform/scratch_folder.h"

#include <algorithm>
#include <vector>

#include "platform/scratch_folder_os.h"

namespace {

// One transfer of a copy: large enough to copy at disk speed, small enough
// to cost little memory (it is on the heap).
constexpr size_t kCopyChunk = 1 << 20;

}  // namespace

bool copyToNewFile(const ReadOnlyFile& source, const NativeString& target, uint64_t maxBytes, uint64_t& copied) {
  copied = 0;
  const intptr_t file = createScratchFile(target);
  if (file == kNoScratchFile) return false;
  std::vector<char> buffer(kCopyChunk);
  bool ok = true;
  for (;;) {
    // One byte more than the bound may hold shows a file beyond it.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), maxBytes - copied + 1));
    const int64_t got = source.readAt(copied, buffer.data(), want);
    if (got < 0 || copied + static_cast<uint64_t>(got) > maxBytes) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!writeScratchFile(file, buffer.data(), static_cast<size_t>(got))) {
      ok = false;
      break;
    }
    copied += static_cast<uint64_t>(got);
  }
  if (!closeScratchFile(file)) ok = false;
  if (!ok) {
    removeScratchFile(target);
    copied = 0;
  }
  return ok;
}
