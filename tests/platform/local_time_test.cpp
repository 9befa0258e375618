// Local calendar days: the day that holds a time, and the first second of
// a day, in a fixed zone with summer time.

#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <ctime>

#include "platform/absolute_path.h"
#include "platform/system_features.h"
#include "support/test_files.h"

namespace {

class LocalDays : public ::testing::Test {
 protected:
  LocalDays() { tzset(); }

  struct TimeZoneReset {
    ~TimeZoneReset() { tzset(); }
  } reset_;
  // Central Europe: UTC+1, summer time UTC+2 from the last Sunday of March.
  ScopedEnv zone_{"TZ", "CET-1CEST,M3.5.0,M10.5.0/3"};
};

TEST_F(LocalDays, TheDayThatHoldsATime) {
  LocalDate date;
  ASSERT_TRUE(localDateOf(1700000000, date));  // 2023-11-14 23:13 local
  EXPECT_EQ(date.year, 2023);
  EXPECT_EQ(date.month, 11);
  EXPECT_EQ(date.day, 14);
  ASSERT_TRUE(localDateOf(1700003600, date));  // 00:13 on the 15th
  EXPECT_EQ(date.day, 15);
}

TEST_F(LocalDays, TheFirstSecondOfADay) {
  int64_t start = 0;
  ASSERT_TRUE(localDayStart({2023, 11, 15}, start));
  EXPECT_EQ(start, 1700002800);  // 2023-11-14 23:00 UTC
  ASSERT_TRUE(localDayStart({2024, 7, 1}, start));
  EXPECT_EQ(start, 1719784800);  // summer time: 2024-06-30 22:00 UTC
  // Days and months run over.
  int64_t runOver = 0;
  ASSERT_TRUE(localDayStart({2024, 6, 31}, runOver));
  EXPECT_EQ(runOver, start);
  ASSERT_TRUE(localDayStart({2023, 13, 1}, runOver));
  ASSERT_TRUE(localDayStart({2024, 1, 1}, start));
  EXPECT_EQ(runOver, start);
}

TEST(AbsolutePaths, BeginAtTheRoot) {
  EXPECT_TRUE(isAbsolutePath("/home/me"));
  EXPECT_TRUE(isAbsolutePath("/"));
  EXPECT_FALSE(isAbsolutePath("home/me"));
  EXPECT_FALSE(isAbsolutePath("~/x"));
  EXPECT_FALSE(isAbsolutePath(""));
}

TEST(SystemFeatures, LinuxHasNeitherNtfsVolumesNorCloudPlaceholders) {
  EXPECT_FALSE(ntfsFastScanAvailable());
  EXPECT_FALSE(cloudPlaceholdersAvailable());
}

}  // namespace
