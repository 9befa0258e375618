// The whole-file routines of private_file.h, over the per-OS reader and
// writer.

#include "platform/private_file.h"

#include <limits>
#include <new>

#include "platform/secure_memory.h"

namespace {

// Erases bytes that may be secret before the buffer is given up.
void wipeAndClear(std::vector<uint8_t>& bytes) {
  wipeMemory(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace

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
