// The directory walk over what only POSIX systems have: a backslash inside
// a name, links, FIFOs, names that are not UTF-8, paths beyond PATH_MAX, and
// mounted virtual file systems.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/dir_list.h"
#include "posix_scan_fixtures.h"
#include "scan/directory_walk.h"
#include "scan/scan_fixtures.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using scan_test::paths;
using scan_test::walkAll;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

using ScopedFaults = scan_test::ScopedListingFaults;

// The folder's name ends in a backslash. Given as the root in the second walk, that backslash must
// not be taken for a separator already present: the slash before inner.txt is still added.
TEST(DirectoryWalk, ABackslashIsAnOrdinaryCharacterOfANameHere) {
  TempDir dir;
  writeFile(dir / "back\\/inner.txt", "x");
  EXPECT_THAT(paths(walkAll(dir.path())), ElementsAre(dir / "back\\/inner.txt"));
  EXPECT_THAT(paths(walkAll(dir / "back\\")), ElementsAre(dir / "back\\/inner.txt"));
}

TEST(DirectoryWalk, NeverFollowsNorIndexesLinksAndNeverOpensSpecialFiles) {
  TempDir dir;
  writeFile(dir / "real/file.txt", "x");
  fs::create_directory_symlink(dir.path(), dir / "real/loop-to-root");
  fs::create_directory_symlink(dir / "real", dir / "real/loop-to-self");
  fs::create_directory_symlink("/", dir / "to-system-root");
  fs::create_symlink(dir / "real/file.txt", dir / "link.txt");
  fs::create_symlink("missing", dir / "dangling.txt");
  scan_test::makeFifo(dir / "real/pipe.txt");  // opening it would block forever
  // The second pass withholds the entry types from the listing, so the walk has to tell links and
  // the FIFO from plain files by other means, with the same result.
  for (bool withoutEntryTypes : {false, true}) {
    ScopedFaults faults({nullptr, withoutEntryTypes, nullptr});
    EXPECT_THAT(paths(walkAll(dir.path())), ElementsAre(dir / "real/file.txt")) << withoutEntryTypes;
  }
}

TEST(DirectoryWalk, AFollowedRootLinkLeadsIntoTheTree) {
  TempDir dir;
  writeFile(dir / "real/file.txt", "x");
  fs::create_directory_symlink(dir / "real", dir / "root-link");
  // Paths keep the spelling of the root that was given: the file appears below root-link, not
  // below real.
  EXPECT_THAT(paths(walkAll(dir / "root-link")), ElementsAre(dir / "root-link/file.txt"));
}

TEST(DirectoryWalk, KeepsNamesThatAreNotUtf8) {
  TempDir dir;
  const std::string names[] = {"caf\xe9.TXT", "\xff\xfe.bin", "ok-\xc3\xa9.txt"};
  for (const std::string& name : names) writeFile(dir / ("d\x80/" + name), "x");
  const auto found = walkAll(dir.path());
  ASSERT_EQ(found.size(), 3u);
  const Candidate& latin1 = found.at(dir / "d\x80/caf\xe9.TXT");
  EXPECT_EQ(latin1.name, "caf\xe9.TXT");
  // The extension is lowercased, TXT to txt, while the name keeps its case and its raw byte.
  EXPECT_EQ(latin1.ext, "txt");
  EXPECT_EQ(latin1.parent, dir / "d\x80");
}

TEST(DirectoryWalk, ReachesFilesBeyondPathMax) {
  TempDir dir;
  const std::string name(200, 'd');
  // Each level adds a slash and 200 characters, so 24 levels make 4,824 bytes, above Linux's
  // PATH_MAX of 4096.
  constexpr int kLevels = 24;  // about 4,800 bytes of path
  std::string deep = dir.path();
  {
    // The tree is built by stepping down one short relative name at a time, since a system call
    // given the whole path would fail with ENAMETOOLONG.
    ScopedCurrentDir here(dir.path());
    for (int i = 0; i < kLevels; ++i) {
      fs::create_directory(name);
      fs::current_path(name);
      deep += "/" + name;
    }
    writeFile("deep.txt", "at the bottom");
  }
  const auto found = walkAll(dir.path());
  EXPECT_THAT(paths(found), ElementsAre(deep + "/deep.txt"));
  // The expectation above does not stop the test, and begin() of an empty result must not be
  // dereferenced.
  if (!found.empty()) {
    EXPECT_EQ(found.begin()->second.size, 13);
  }

  // The tree is taken down the same way: go to the deepest folder, then step up and remove the one
  // just left, so no call needs the long path. The error code keeps a failed removal from
  // throwing.
  ScopedCurrentDir here(dir.path());
  for (int i = 0; i < kLevels; ++i) fs::current_path(name);
  for (int i = 0; i < kLevels; ++i) {
    fs::current_path("..");
    std::error_code ec;
    fs::remove_all(name, ec);
  }
}

// A real virtual file system mounted inside the tree is not entered, while
// an ordinary tmpfs is; a root on a virtual file system is still listed.
class MountedTree : public ::testing::Test {
 protected:
  // Runs after a skipped test as well, so mounts made before a later one failed are undone. The
  // order is the reverse of mounting, and MNT_DETACH detaches even a mount that is still busy.
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }
  // Only a mount that succeeded is recorded for TearDown; on failure the created folder simply
  // stays in the tree.
  bool mountAt(const std::string& target, const char* type) {
    fs::create_directories(target);
    if (::mount(type, target.c_str(), type, 0, nullptr) != 0) return false;
    mounts_.push_back(target);
    return true;
  }
  TempDir dir;  // outlives TearDown, so it is removed after the unmounts
  std::vector<std::string> mounts_;
};

TEST_F(MountedTree, VirtualFileSystemsBelowTheRootAreNotEntered) {
  writeFile(dir / "mine.txt", "x");
  if (!mountAt(dir / "proc", "proc") || !mountAt(dir / "sys", "sysfs") || !mountAt(dir / "ram", "tmpfs")) {
    GTEST_SKIP() << "mounting is not allowed here";
  }
  // Written after the mount, or the tmpfs would hide it.
  writeFile(dir / "ram/in-tmpfs.txt", "x");
  EXPECT_THAT(paths(walkAll(dir.path())), UnorderedElementsAre(dir / "mine.txt", dir / "ram/in-tmpfs.txt"));
}

TEST(DirectoryWalk, ARootOnAVirtualFileSystemIsListedButNotDescended) {
  if (!DirectoryListing("/proc/self", true).onVirtualFileSystem()) GTEST_SKIP() << "no proc here";
  const auto found = walkAll("/proc/self");
  EXPECT_FALSE(found.empty());
  // A process's proc folder has subfolders such as task and fd; a candidate from inside one of
  // them would have another parent.
  for (const auto& [path, candidate] : found) EXPECT_EQ(candidate.parent, "/proc/self") << path;
}

}  // namespace
