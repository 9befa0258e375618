#include "platform/dir_list_faults.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::mutex g_faultsMutex;
DirectoryListingFaults g_faults;  // GUARDED_BY(g_faultsMutex)
// Set while any fault is installed: listings without faults (every listing
// outside the tests) never take the mutex.
std::atomic<bool> g_faultsSet{false};

}  // namespace

DirectoryListingFaults currentDirectoryListingFaults() {
  if (!g_faultsSet.load(std::memory_order_acquire)) return DirectoryListingFaults();
  std::lock_guard<std::mutex> lock(g_faultsMutex);
  return g_faults;
}

void setDirectoryListingFaults(DirectoryListingFaults faults) {
  std::lock_guard<std::mutex> lock(g_faultsMutex);
  const bool set = faults.failOpen || faults.failAfterFirst || faults.withoutEntryTypes;
  g_faults = std::move(faults);
  g_faultsSet.store(set, std::memory_order_release);
}
