/*
 * Records a termination signal in a flag for ordinary code to poll, keeping the handler down to a
 * store that is allowed in signal context.
 */
#include "platform/termination.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_signal = 0;

extern "C" void recordSignal(int signal) {
  // The first signal stays recorded until resetTerminationSignal; later ones are ignored.
  if (g_signal == 0) g_signal = signal;
}

void installOne(int signal) {
  struct sigaction action {};
  action.sa_handler = recordSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read returns EINTR and the caller looks
  sigaction(signal, &action, nullptr);
}

}  // namespace

void installTerminationHandlers(bool includeHangup) {
  installOne(SIGINT);
  installOne(SIGTERM);
  if (includeHangup) installOne(SIGHUP);
}

int terminationSignal() { return g_signal; }

void resetTerminationSignal() { g_signal = 0; }
