// The NTFS enumeration on a system without NTFS volumes: the platform's own
// volume access declines every root.

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "scan/usn_enumeration.h"
#include "support/test_files.h"
#include "usn_enumeration_fixture.h"

namespace {

using namespace usn_test;

TEST_F(UsnEnumerationTest, LinuxHasNoNtfsVolume) {
  // No fake: the platform's own access.
  NativeString volumeRoot = "unchanged";
  NativeString devicePath;
  EXPECT_FALSE(isNtfsVolume("C:\\Users", volumeRoot, devicePath));
  EXPECT_EQ(volumeRoot, "unchanged");
  ScanOptions options;
  options.root = "C:\\Users";
  BlockingQueue<Candidate> queue(16, &state.cancelRequested);
  EXPECT_FALSE(tryEnumerateUsn(options, queue, state));
  options.root = tempDir.path();
  EXPECT_FALSE(tryEnumerateUsn(options, queue, state));
  EXPECT_FALSE(pathExists("tarnwick.log"));
}

}  // namespace
