// The watcher on real trees with links in them, which the tests can make
// only on POSIX systems: links are never followed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "scan/watch_fixtures.h"
#include "scan/watcher.h"

namespace {

namespace fs = std::filesystem;
using scan_test::WatcherTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(WatcherTest, LinksAreNeverFollowed) {
  writeFile(tree / "outside/secret.txt", "confidential words");
  scanAndWatch();
  fs::create_directory_symlink(tree / "outside", at("link"));
  // One link to a folder and one to a file, as each could lead out of the root in its own way.
  // Both targets hold the word "confidential", so a single search covers both.
  fs::create_symlink(tree / "outside/secret.txt", at("file-link.txt"));
  writeFile(tree / "outside/later.txt", "confidential later");
  writeFile(at("marker.txt"), "marker words");
  ASSERT_TRUE(settled([&] { return !find("marker").empty(); }));
  EXPECT_THAT(find("confidential"), IsEmpty());
  EXPECT_THAT(storedPaths(), ElementsAre(at("marker.txt")));
}

// The path still exists after the swap, but as a link. The old row has to go and the target's text
// must not take its place, so the index ends up empty although real.txt can still be opened.
TEST_F(WatcherTest, FileReplacedByALinkLeavesTheIndex) {
  writeFile(at("real.txt"), "genuine words");
  writeFile(tree / "outside/other.txt", "foreign words");
  scanAndWatch();
  fs::remove(at("real.txt"));
  fs::create_symlink(tree / "outside/other.txt", at("real.txt"));
  ASSERT_TRUE(settled([&] { return find("genuine").empty(); }));
  EXPECT_THAT(find("foreign"), IsEmpty());
  EXPECT_THAT(storedPaths(), IsEmpty());
}

}  // namespace
