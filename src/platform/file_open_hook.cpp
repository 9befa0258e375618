#include "platform/file_open_hook.h"

#include <atomic>

namespace {

std::atomic<FileOpenHook> g_openHook{nullptr};

}  // namespace

void runFileOpenHook(const NativeString& path) {
  const FileOpenHook hook = g_openHook.load(std::memory_order_acquire);
  if (hook) hook(path);
}

void setFileOpenHook(FileOpenHook hook) { g_openHook.store(hook, std::memory_order_release); }
