/*
 * Keeps secrets in anonymous pages of their own, which are wiped before they are unmapped, and
 * controls whether the process may be dumped.
 */
#include "platform/secure_memory.h"

#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

size_t pageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<size_t>(size) : 4096;
}

}  // namespace

void wipeMemory(void* data, size_t size) {
  // Unlike a plain memset, explicit_bzero is not optimized away when the buffer is not read again.
  if (size > 0) ::explicit_bzero(data, size);
}

void excludeProcessFromDumps() { ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

bool processExcludedFromDumps() { return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0; }

SecretPages::SecretPages(size_t size) {
  if (size == 0) return;
  const size_t page = pageSize();
  // Rounds up to whole pages: 5000 bytes with 4096-byte pages map 8192.
  const size_t mapped = (size + page - 1) / page * page;
  void* base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return;
  base_ = base;
  mapped_ = mapped;
  size_ = size;
  // Each is best effort: a process may lock only a little memory (its
  // RLIMIT_MEMLOCK), and older kernels know neither advice.
  locked_ = ::mlock(base, mapped) == 0;
  ::madvise(base, mapped, MADV_DONTDUMP);
  ::madvise(base, mapped, MADV_WIPEONFORK);
}

void SecretPages::release() {
  if (base_ == nullptr) return;
  // Wiped while still locked, so the secret cannot be swapped out between unlocking and erasing.
  wipeMemory(base_, mapped_);
  if (locked_) ::munlock(base_, mapped_);
  ::munmap(base_, mapped_);
  // Cleared so that a repeated release returns at the null check.
  base_ = nullptr;
  mapped_ = 0;
  size_ = 0;
  locked_ = false;
}
