#include "platform/wake_signal.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

#include "platform/posix/robust_io.h"

namespace {

int fdOf(intptr_t handle) { return static_cast<int>(handle); }

}  // namespace

WakeSignal::WakeSignal() : handle_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
  if (ok()) ::close(fdOf(handle_));
}

bool WakeSignal::ok() const { return handle_ >= 0; }

void WakeSignal::raise() {
  if (!ok()) return;
  const uint64_t one = 1;
  // A full counter (never reached) or an interruption still leaves it
  // readable: the sleeper wakes either way.
  retryInterrupted([&] { return ::write(fdOf(handle_), &one, sizeof one); });
}

void WakeSignal::clear() {
  if (!ok()) return;
  uint64_t count = 0;
  retryInterrupted([&] { return ::read(fdOf(handle_), &count, sizeof count); });
}

bool WakeSignal::wait(int timeoutMs) {
  pollfd entry{};
  entry.fd = ok() ? fdOf(handle_) : -1;  // a negative descriptor is ignored: the whole timeout passes
  entry.events = POLLIN;
  const int ready = retryInterrupted([&] { return ::poll(&entry, 1, timeoutMs); });
  return ready > 0 && (entry.revents & POLLIN) != 0;
}
