// The watcher with a scripted change source, where the system's own advice
// on the watch limit exists (inotify's limit on Linux).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scan/fake_change_source.h"
#include "scan/watch_fixtures.h"
#include "scan/watcher_faults_fixture.h"

namespace {

namespace fs = std::filesystem;
using scan_test::lost;
using scan_test::WatcherFaults;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST_F(WatcherFaults, WatchLimitRescansTheFolderAndSaysSoOnce) {
  writeFile(at("deep/old.txt"), "old words");
  writeFile(at("other/untouched.txt"), "untouched words");
  scanAndWatch();
  writeFile(at("deep/unwatched.txt"), "unwatched words");
  fs::remove(at("deep/old.txt"));
  source.push(lost(0, at("deep"), LossReason::kWatchLimit));
  ASSERT_TRUE(settled([&] { return !find("unwatched").empty(); }));
  EXPECT_THAT(storedPaths(), ElementsAre(at("deep/unwatched.txt"), at("other/untouched.txt")));
  EXPECT_TRUE(state.limitReached.load());
  const std::string notice = state.copyNotice();
  EXPECT_EQ(notice, watchLimitAdvice());
  EXPECT_THAT(notice, HasSubstr("fs.inotify.max_user_watches"));
  EXPECT_THAT(notice, HasSubstr("sysctl fs.inotify.max_user_watches="));
  // Again: rescanned again, said no more.
  state.setNotice("shown");
  writeFile(at("deep/second.txt"), "second words");
  source.push(lost(0, at("deep"), LossReason::kWatchLimit));
  ASSERT_TRUE(settled([&] { return !find("second").empty(); }));
  EXPECT_EQ(state.copyNotice(), "shown");
}

}  // namespace
