#pragma once

// The fixture of the watcher's tests with a scripted change source.

#include "scan/fake_change_source.h"
#include "scan/watch_fixtures.h"

namespace scan_test {

class WatcherFaults : public WatchTest {
 protected:
  FakeChangeSource source;
  ScopedFakeChangeSource installed{source};
};

}  // namespace scan_test
