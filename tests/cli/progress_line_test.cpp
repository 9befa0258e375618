/*
 * Checks the text of the scan's status lines and the meter behind the rate. progressLine formats
 * counts, rate and folder within a given width, summaryLine formats the closing line, and
 * RateMeter derives files per second from pairs of time and running total.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

#include "cli/display_text.h"

namespace {

TEST(ProgressLine, ShowsCountsRateAndFolder) {
  // A width of 0 means no limit. The rate is rounded, 499.6 to 500, and an empty folder drops its
  // separator too.
  EXPECT_EQ(progressLine(1200, 1000, 499.6, "/home/u/docs", 0),
            "Scanning  1200 scanned \xC2\xB7 1000 indexed \xC2\xB7 500 files/s \xC2\xB7 /home/u/docs");
  EXPECT_EQ(progressLine(0, 0, 0, "", 0), "Scanning  0 scanned \xC2\xB7 0 indexed \xC2\xB7 0 files/s");
}

TEST(ProgressLine, NeverWrapsTheTerminal) {
  const std::string folder = "/home/u/" + std::string(200, 'x') + "/last";
  for (int columns : {20, 40, 60, 80, 200, 400}) {
    const std::string line = progressLine(123456, 123000, 4321, folder, columns);
    // Strictly less: the last column stays free.
    EXPECT_LT(displayColumns(line), columns) << columns;
    EXPECT_TRUE(line.starts_with("Scanning")) << columns;
  }
  // When the folder is cut, its end (the deepest folder) stays.
  const std::string line = progressLine(1, 1, 1, folder, 80);
  EXPECT_TRUE(line.ends_with("xx/last")) << line;
  EXPECT_NE(line.find("\xE2\x80\xA6"), std::string::npos) << line;
}

TEST(ProgressLine, ShowsAHostileFolderNameSafely) {
  const std::string line = progressLine(1, 1, 1, "/tmp/\x1B]0;pwned\x07\xFF", 0);
  EXPECT_EQ(line.find('\x1B'), std::string::npos);
  EXPECT_EQ(line.find('\x07'), std::string::npos);
  EXPECT_EQ(line.find('\xFF'), std::string::npos);
}

TEST(SummaryLine, HasTheDoneFormat) {
  EXPECT_EQ(summaryLine("Done", 1234, 1200, 2.46),
            "Done  1234 scanned \xC2\xB7 1200 indexed \xC2\xB7 2.5 s");
  EXPECT_EQ(summaryLine("Cancelled", 0, 0, 0), "Cancelled  0 scanned \xC2\xB7 0 indexed \xC2\xB7 0.0 s");
}

TEST(RateMeter, FollowsTheLastSecond) {
  RateMeter meter;
  EXPECT_EQ(meter.perSecond(), 0);
  meter.add(0.0, 0);
  meter.add(0.01, 100);
  EXPECT_EQ(meter.perSecond(), 0);  // too short a span to tell
  for (int tick = 1; tick <= 50; ++tick) meter.add(tick * 0.1, tick * 100);  // 1000 files/s
  EXPECT_NEAR(meter.perSecond(), 1000, 1);
  // From 5.1 to 7.0 seconds the total stays at 5000, so the recent span holds no progress and the
  // rate is 0. An average over the whole run would still say about 714.
  for (int tick = 51; tick <= 70; ++tick) meter.add(tick * 0.1, 5000);  // stalled for two seconds
  EXPECT_EQ(meter.perSecond(), 0);
}

}  // namespace
