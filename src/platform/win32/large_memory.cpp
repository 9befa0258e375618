#include "platform/large_memory.h"

#include "platform/win32/windows_api.h"

// Large pages on Windows need a privilege ordinary users lack: ordinary
// committed pages, still without the heap's bookkeeping.
void* allocateLargeMemory(size_t bytes) {
  if (bytes == 0) return nullptr;
  return ::VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

void freeLargeMemory(void* memory, size_t /*bytes*/) {
  if (memory != nullptr) ::VirtualFree(memory, 0, MEM_RELEASE);
}
