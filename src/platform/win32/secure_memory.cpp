#include "platform/secure_memory.h"

#include <atomic>

#include "platform/win32/windows_api.h"

namespace {

// Windows Error Reporting's settings for this process, as werapi.h names
// them (Debian's mingw-w64 headers lack the flag). They are looked up at
// run time: WerRegisterExcludedMemoryBlock exists from Windows 10 1703 on,
// and Wine may have neither.
constexpr DWORD kWerFaultReportingNoHeap = 0x1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
using WerSetFlagsFunction = HRESULT(WINAPI*)(DWORD);
using WerRegisterExcludedMemoryBlockFunction = HRESULT(WINAPI*)(const void*, DWORD);
using WerUnregisterExcludedMemoryBlockFunction = HRESULT(WINAPI*)(const void*);

std::atomic<bool> g_excluded{false};

// A function of kernel32.dll by name, null when it has none.
template <typename Function>
Function kernelFunction(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name)));
}

size_t pageSize() {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  return info.dwPageSize > 0 ? info.dwPageSize : 4096;
}

}  // namespace

void wipeMemory(void* data, size_t size) {
  if (size > 0) SecureZeroMemory(data, size);
}

void excludeProcessFromDumps() {
  // Windows writes no core file of its own; its crash reports are what
  // could carry memory away. Without the heap they keep only stacks and the
  // modules' data, and SecretPages excludes its pages by name.
  const auto setFlags = kernelFunction<WerSetFlagsFunction>("WerSetFlags");
  if (setFlags != nullptr && SUCCEEDED(setFlags(kWerFaultReportingNoHeap))) g_excluded = true;
}

bool processExcludedFromDumps() { return g_excluded; }

SecretPages::SecretPages(size_t size) {
  if (size == 0) return;
  const size_t page = pageSize();
  const size_t mapped = (size + page - 1) / page * page;
  void* base = VirtualAlloc(nullptr, mapped, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (base == nullptr) return;
  base_ = base;
  mapped_ = mapped;
  size_ = size;
  // Best effort: a process may lock only a little memory (its minimum
  // working set), and older systems cannot exclude memory from reports.
  locked_ = VirtualLock(base, mapped) != FALSE;
  const auto exclude = kernelFunction<WerRegisterExcludedMemoryBlockFunction>("WerRegisterExcludedMemoryBlock");
  if (exclude != nullptr) exclude(base, static_cast<DWORD>(mapped));
}

void SecretPages::release() {
  if (base_ == nullptr) return;
  wipeMemory(base_, mapped_);
  const auto include = kernelFunction<WerUnregisterExcludedMemoryBlockFunction>("WerUnregisterExcludedMemoryBlock");
  if (include != nullptr) include(base_);
  if (locked_) VirtualUnlock(base_, mapped_);
  VirtualFree(base_, 0, MEM_RELEASE);
  base_ = nullptr;
  mapped_ = 0;
  size_ = 0;
  locked_ = false;
}
