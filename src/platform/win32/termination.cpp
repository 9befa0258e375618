#include "platform/termination.h"

#include <atomic>
#include <csignal>

#include "platform/mingw_declarations.h"

namespace {

std::atomic<int> g_signal{0};
std::atomic<bool> g_includeHangup{false};

// Console events as the POSIX signals the callers know: Ctrl-C is SIGINT,
// Ctrl-Break SIGTERM, and closing the console, logging off or shutting down
// (with includeHangup) SIGHUP's number, 1.
constexpr int kHangupSignal = 1;

int signalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return SIGINT;
    case CTRL_BREAK_EVENT:
      return SIGTERM;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return g_includeHangup.load() ? kHangupSignal : 0;
    default:
      return 0;
  }
}

BOOL WINAPI recordEvent(DWORD event) {
  const int signal = signalOf(event);
  if (signal == 0) return FALSE;  // the default handling
  int none = 0;
  g_signal.compare_exchange_strong(none, signal);
  return TRUE;
}

}  // namespace

void installTerminationHandlers(bool includeHangup) {
  if (includeHangup) g_includeHangup.store(true);
  static const bool installed = SetConsoleCtrlHandler(recordEvent, TRUE) != FALSE;
  (void)installed;
}

int terminationSignal() { return g_signal.load(); }

void resetTerminationSignal() { g_signal.store(0); }
