// Secret pages as Linux shows them (/proc/self/smaps): left out of core
// dumps and wiped in a forked child.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>

#include "platform/secure_memory.h"

namespace {

// The flags the kernel shows for the mapping that holds `address`
// (/proc/self/smaps: "dd" left out of core dumps, "wf" wiped in a forked
// child); empty when not found.
std::string mappingFlags(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto target = reinterpret_cast<uintptr_t>(address);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0;
    unsigned long long end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2 && line.find(':') > line.find(' ')) {
      inside = target >= start && target < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return std::string();
}

TEST(SecretPages, AreZeroedLockedAndLeftOutOfDumps) {
  SecretPages pages(32);
  ASSERT_EQ(pages.bytes().size(), 32u);
  for (uint8_t byte : pages.bytes()) EXPECT_EQ(byte, 0);
  const std::string flags = mappingFlags(pages.bytes().data());
  ASSERT_FALSE(flags.empty());
  EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;
  EXPECT_NE(flags.find(" wf"), std::string::npos) << flags;
  // (Whether they are locked is not checked: the sanitizers' run time makes
  // mlock succeed without locking anything.)

  SecretPages moved = std::move(pages);
  EXPECT_TRUE(pages.bytes().empty());
  EXPECT_EQ(moved.bytes().size(), 32u);
  EXPECT_TRUE(SecretPages(0).bytes().empty());
}

}  // namespace
