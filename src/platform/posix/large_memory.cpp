#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace {

// The size of a large page on x86-64 and arm64 Linux.
constexpr size_t kLargePage = size_t{2} << 20;

size_t roundUp(size_t bytes) { return (bytes + kLargePage - 1) & ~(kLargePage - 1); }

}  // namespace

void* allocateLargeMemory(size_t bytes) {
  if (bytes == 0) return nullptr;
  // One large page more than needed, so that the block can start on a
  // large-page boundary; what lies outside it is given back at once.
  const size_t length = roundUp(bytes);
  const size_t mapped = length + kLargePage;
  void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(uintptr_t{kLargePage} - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + mapped;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  // Advice only: without transparent large pages it changes nothing.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void freeLargeMemory(void* memory, size_t bytes) {
  if (memory != nullptr) ::munmap(memory, roundUp(bytes));
}
