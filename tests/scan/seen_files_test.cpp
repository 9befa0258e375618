#include "scan/seen_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// Ids at the edges of the bitmap's words and chunks, and far apart.
TEST(SeenFiles, HoldsExactlyTheIdsAdded) {
  const int64_t added[] = {1,     63,         64,     65535, 65536,
                           65537, 1000000007, -1,     std::numeric_limits<int64_t>::max(),
                           std::numeric_limits<int64_t>::min()};
  const int64_t absent[] = {0, 2, 62, 65, 65534, 65538, 1000000006, -2, std::numeric_limits<int64_t>::max() - 1};
  SeenFiles seen;
  for (int64_t id : added) EXPECT_FALSE(seen.contains(id)) << id;
  for (int64_t id : added) seen.add(id);
  seen.add(64);  // twice is the same as once
  for (int64_t id : added) EXPECT_TRUE(seen.contains(id)) << id;
  for (int64_t id : absent) EXPECT_FALSE(seen.contains(id)) << id;
}

}  // namespace
