/*
 * Tests FileLock by letting several objects compete for one lock file: who may hold it together,
 * how a hold ends or changes its kind, how a waiter gets it, and which files are accepted. The
 * last argument of acquire is the time to wait; with 0 a conflict comes back as false, which is
 * how the tests see that someone else holds the lock.
 */
#include "platform/lock_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/env.h"
#include "platform/fs.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

// Two FileLock objects in one process conflict exactly as two processes do:
// the lock belongs to the open file.
class LockFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Built from dir, so it has to be declared after it. The locks come last and are therefore
  // released before the folder is removed.
  std::string path = dir / "index.lock";
  FileLock first;
  FileLock second;
};

TEST_F(LockFileTest, SharedHoldersCoexistAndKeepExclusiveOut) {
  ASSERT_TRUE(first.acquire(path, LockKind::kShared, 0));
  EXPECT_TRUE(first.held());
  EXPECT_TRUE(second.acquire(path, LockKind::kShared, 0));
  FileLock third;
  EXPECT_FALSE(third.acquire(path, LockKind::kExclusive, 0));
  EXPECT_FALSE(third.held());
  first.release();
  // One shared holder left is enough to keep an exclusive one out.
  EXPECT_FALSE(third.acquire(path, LockKind::kExclusive, 0));
  second.release();
  EXPECT_TRUE(third.acquire(path, LockKind::kExclusive, 0));
}

TEST_F(LockFileTest, ExclusiveKeepsEveryoneElseOut) {
  ASSERT_TRUE(first.acquire(path, LockKind::kExclusive, 0));
  EXPECT_FALSE(second.acquire(path, LockKind::kShared, 0));
  EXPECT_FALSE(second.acquire(path, LockKind::kExclusive, 0));
  {
    FileLock scoped;
    EXPECT_FALSE(scoped.acquire(path, LockKind::kExclusive, 0));
  }
  first.release();
  first.release();  // twice is fine
  EXPECT_TRUE(second.acquire(path, LockKind::kShared, 0));
}

TEST_F(LockFileTest, GoingAwayReleases) {
  {
    FileLock scoped;
    ASSERT_TRUE(scoped.acquire(path, LockKind::kExclusive, 0));
  }
  EXPECT_TRUE(first.acquire(path, LockKind::kExclusive, 0));
}

TEST_F(LockFileTest, ASecondAcquireReplacesTheHold) {
  ASSERT_TRUE(first.acquire(path, LockKind::kShared, 0));
  // Works because no one else holds the lock. The shared acquire two lines on takes the hold back
  // down, which lets second in.
  EXPECT_TRUE(first.acquire(path, LockKind::kExclusive, 0));  // alone: upgraded
  EXPECT_FALSE(second.acquire(path, LockKind::kShared, 0));
  EXPECT_TRUE(first.acquire(path, LockKind::kShared, 0));
  EXPECT_TRUE(second.acquire(path, LockKind::kShared, 0));
}

TEST_F(LockFileTest, WaitsForTheHolderToLetGo) {
  ASSERT_TRUE(first.acquire(path, LockKind::kExclusive, 0));
  // Only this thread touches first until the join, since the object is shared without a lock of
  // its own.
  std::thread holder([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.release();
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(second.acquire(path, LockKind::kShared, 10000));
  // Together with the success above, this shows the waiter got the lock after the release and did
  // not sit out its full ten seconds.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  holder.join();
}

TEST_F(LockFileTest, TheFileIsPrivateAndNeverALink) {
  // With a umask of 0, the mode 0600 can come only from the call itself. The result is kept so
  // that the umask is restored before an assertion can leave the test.
  const mode_t previous = ::umask(0);
  const bool created = first.acquire(path, LockKind::kShared, 0);
  ::umask(previous);
  ASSERT_TRUE(created);
  EXPECT_EQ(fileMode(path), 0600);
  first.release();
  EXPECT_TRUE(pathExists(path));  // kept: others may hold it

  writeFile(dir / "loose.lock", "");
  fs::permissions(dir / "loose.lock", fs::perms(0644));
  EXPECT_TRUE(second.acquire(dir / "loose.lock", LockKind::kShared, 0));
  EXPECT_EQ(fileMode(dir / "loose.lock"), 0600);  // tightened

  writeFile(dir / "target", "");
  fs::create_symlink(dir / "target", dir / "link.lock");
  fs::create_directory(dir / "folder.lock");
  FileLock other;
  // The link is refused although its target is an ordinary file that could be locked.
  EXPECT_FALSE(other.acquire(dir / "link.lock", LockKind::kShared, 0));
  EXPECT_FALSE(other.acquire(dir / "folder.lock", LockKind::kShared, 0));
  // A missing parent folder is not created for the lock.
  EXPECT_FALSE(other.acquire(dir / "missing/index.lock", LockKind::kShared, 0));
  EXPECT_FALSE(other.held());
}

TEST(IndexLockPath, IsInTheDataFolder) {
  TempDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
  EXPECT_EQ(indexLockPath(), dir / "Tarnwick/index.lock");
}

}  // namespace
