#pragma once

// Keeping secrets out of crash dumps, core files and swap: the vault's key,
// and the decrypted pages of the index while they pass through memory.
// Every step is best effort. Where the system refuses one (a limit on locked
// memory, an older Windows), the program goes on without it; none of these
// calls fails in a way the caller must handle.

#include <cstddef>
#include <cstdint>
#include <span>

// Overwrites `size` bytes at `data` with zeros by a call the compiler may
// not drop as a dead store: for secret bytes about to be freed or reused.
// Every wipe of a secret in the program goes through here.
void wipeMemory(void* data, size_t size);

// Asks the system to write no dump of this process when it crashes. Linux:
// the process becomes non-dumpable (no core file, and no other process of
// the user may attach a debugger or read its memory). Windows: Windows Error
// Reporting collects no heap memory for this process. It stays so for the
// life of the process, because freed memory may still hold secret bytes.
// Safe to call often, from any thread.
void excludeProcessFromDumps();

// True once excludeProcessFromDumps() has taken effect where the system
// supports it (Linux: the process is non-dumpable). For tests.
bool processExcludedFromDumps();

// Pages of their own for secret bytes: locked in RAM so they are never
// written to swap, left out of core dumps and crash reports, and not
// inherited by a child process made by fork (Linux: zeroed there), each
// where the system allows it. The bytes start zeroed, and are wiped before
// the pages are released. Movable, not copyable; one owner at a time.
class SecretPages {
 public:
  SecretPages() = default;
  // At least `size` bytes; bytes() is empty when the pages cannot be had.
  explicit SecretPages(size_t size);
  ~SecretPages();
  SecretPages(SecretPages&& other) noexcept;
  SecretPages& operator=(SecretPages&& other) noexcept;
  SecretPages(const SecretPages&) = delete;
  SecretPages& operator=(const SecretPages&) = delete;

  // The `size` bytes asked for.
  std::span<uint8_t> bytes() const { return {static_cast<uint8_t*>(base_), size_}; }
  // True when the system locked the pages in RAM.
  bool locked() const { return locked_; }

 private:
  void release();

  void* base_ = nullptr;
  size_t mapped_ = 0;  // `size_` rounded up to whole pages
  size_t size_ = 0;
  bool locked_ = false;
};
