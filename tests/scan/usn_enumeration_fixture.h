#pragma once

// The fixture of the tests of the NTFS enumeration: a scripted volume, a
// fresh current folder for the log, and what one enumeration gave.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scan/blocking_queue.h"
#include "scan/candidate.h"
#include "scan/scan_options.h"
#include "scan/scan_state.h"
#include "scan/usn_enumeration.h"
#include "support/test_files.h"
#include "usn_fake_volume.h"

namespace usn_test {

// Capacity of the candidate queue when a test does not look at back
// pressure: larger than any volume here, so no push ever waits.
inline constexpr size_t kRoomyQueue = 100000;

struct Outcome {
  bool enumerated = false;
  std::vector<Candidate> candidates;
  std::vector<std::string> log;

  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const Candidate& c : candidates) out.push_back(nativeToUtf8(c.path));
    std::sort(out.begin(), out.end());
    return out;
  }
  const Candidate* find(const std::string& path) const {
    for (const Candidate& c : candidates) {
      if (nativeToUtf8(c.path) == path) return &c;
    }
    return nullptr;
  }
};

// Every test runs in a fresh current folder, where the log is written.
class UsnEnumerationTest : public ::testing::Test {
 protected:
  Outcome run(const std::string& root, bool skipSystem = false, size_t capacity = kRoomyQueue) {
    ScanOptions options;
    options.root = native(root);
    options.skipSystem = skipSystem;
    BlockingQueue<Candidate> queue(capacity, &state.cancelRequested);
    Outcome out;
    {
      ScopedFakeVolume scoped(volume);
      out.enumerated = tryEnumerateUsn(options, queue, state);
    }
    queue.close();
    state.cancelRequested = false;  // so that the drain below sees every item
    for (Candidate c; queue.pop(c);) out.candidates.push_back(std::move(c));
    out.log = logLines();
    return out;
  }

  TempDir tempDir;
  ScopedCurrentDir cwd{tempDir.path()};
  FakeVolume volume;
  ScanState state;
};

}  // namespace usn_test
