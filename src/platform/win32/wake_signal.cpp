/*
 * Wraps a manual-reset event: once raise() sets it, every wait() returns true at once until
 * clear() resets it.
 */
#include "platform/wake_signal.h"

#include "platform/win32/windows_api.h"

namespace {

HANDLE eventOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

WakeSignal::WakeSignal()
    : handle_(reinterpret_cast<intptr_t>(CreateEventW(nullptr, /*bManualReset=*/TRUE, /*bInitialState=*/FALSE,
                                                      nullptr))) {}

WakeSignal::~WakeSignal() {
  if (ok()) CloseHandle(eventOf(handle_));
}

bool WakeSignal::ok() const { return handle_ != 0; }

void WakeSignal::raise() {
  if (ok()) SetEvent(eventOf(handle_));
}

void WakeSignal::clear() {
  if (ok()) ResetEvent(eventOf(handle_));
}

bool WakeSignal::wait(int timeoutMs) {
  const DWORD limit = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  // Without an event the timeout is still slept through, so a caller that waits in a loop does not
  // spin.
  if (!ok()) {
    Sleep(limit);
    return false;
  }
  return WaitForSingleObject(eventOf(handle_), limit) == WAIT_OBJECT_0;
}
