#include "scan/directory_walk.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dir_list.h"
#include "scan/scan_fixtures.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using scan_test::optionsFor;
using scan_test::walkAll;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::vector<std::string> paths(const std::map<std::string, Candidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& [path, candidate] : candidates) out.push_back(path);
  return out;
}

using ScopedFaults = scan_test::ScopedListingFaults;

TEST(DirectoryWalk, FillsEachCandidateFromTheListing) {
  TempDir dir;
  writeFile(dir / "Report.PDF", "12345");
  writeFile(dir / "sub/deeper/notes.md", "abc");
  const auto found = walkAll(dir.path());
  ASSERT_THAT(paths(found), UnorderedElementsAre(dir / "Report.PDF", dir / "sub/deeper/notes.md"));

  const Candidate& top = found.at(dir / "Report.PDF");
  EXPECT_EQ(top.name, "Report.PDF");
  EXPECT_EQ(top.parent, dir.path());
  EXPECT_EQ(top.ext, "pdf");
  EXPECT_EQ(top.size, 5);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Report.PDF").c_str(), &st), 0);
  EXPECT_EQ(top.modified, st.st_mtime);
  EXPECT_FALSE(top.needsStat);
  EXPECT_FALSE(top.cloud);

  const Candidate& nested = found.at(dir / "sub/deeper/notes.md");
  EXPECT_EQ(nested.parent, dir / "sub/deeper");
  EXPECT_EQ(nested.ext, "md");
}

TEST(DirectoryWalk, KeepsTheRootAsWrittenAndAddsOneSeparator) {
  TempDir dir;
  writeFile(dir / "a.txt", "x");
  writeFile(dir / "sub/b.txt", "x");
  const std::string withSlash = dir.path() + "/";
  const auto found = walkAll(withSlash);
  ASSERT_THAT(paths(found), UnorderedElementsAre(withSlash + "a.txt", withSlash + "sub/b.txt"));
  EXPECT_EQ(found.at(withSlash + "a.txt").parent, withSlash);  // the root string unchanged
  EXPECT_EQ(found.at(withSlash + "sub/b.txt").parent, withSlash + "sub");

  // A relative root stays relative.
  ScopedCurrentDir here(dir.path());
  EXPECT_THAT(paths(walkAll("sub")), ElementsAre("sub/b.txt"));
}

TEST(DirectoryWalk, ABackslashIsAnOrdinaryCharacterOfANameHere) {
  TempDir dir;
  writeFile(dir / "back\\/inner.txt", "x");
  EXPECT_THAT(paths(walkAll(dir.path())), ElementsAre(dir / "back\\/inner.txt"));
  EXPECT_THAT(paths(walkAll(dir / "back\\")), ElementsAre(dir / "back\\/inner.txt"));
}

TEST(DirectoryWalk, SkipsSystemFoldersBelowTheRootOnlyWhenAsked) {
  TempDir dir;
  writeFile(dir / "Temp/keep.txt", "x");  // the root's own name never counts
  const std::string root = dir / "Temp";
  writeFile(root + "/Node_Modules/lib.js", "x");
  writeFile(root + "/a/.git/config", "x");
  writeFile(root + "/a/b/WINDOWS/sys.ini", "x");
  writeFile(root + "/temp.old/kept.txt", "x");
  writeFile(root + "/a/temps/kept.txt", "x");
  EXPECT_THAT(paths(walkAll(root, /*skipSystem=*/true)),
              UnorderedElementsAre(root + "/keep.txt", root + "/temp.old/kept.txt", root + "/a/temps/kept.txt"));
  EXPECT_EQ(walkAll(root, /*skipSystem=*/false).size(), 6u);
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
  for (bool withoutEntryTypes : {false, true}) {
    ScopedFaults faults({nullptr, withoutEntryTypes, nullptr});
    EXPECT_THAT(paths(walkAll(dir.path())), ElementsAre(dir / "real/file.txt")) << withoutEntryTypes;
  }
}

TEST(DirectoryWalk, AFollowedRootLinkLeadsIntoTheTree) {
  TempDir dir;
  writeFile(dir / "real/file.txt", "x");
  fs::create_directory_symlink(dir / "real", dir / "root-link");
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
  EXPECT_EQ(latin1.ext, "txt");
  EXPECT_EQ(latin1.parent, dir / "d\x80");
}

TEST(DirectoryWalk, RootsThatCannotBeListedGiveNothing) {
  TempDir dir;
  writeFile(dir / "file.txt", "x");
  const std::string roots[] = {dir / "missing", dir / "file.txt", dir / "file.txt/below", ""};
  for (const std::string& root : roots) {
    ScanState state;
    EXPECT_THAT(walkAll(optionsFor(root), state), IsEmpty()) << root;
    EXPECT_EQ(state.scanned.load(), 0);
    EXPECT_EQ(state.copyMessage(), root);  // the walk still said what it tried
  }
}

TEST(DirectoryWalk, PassesOverFoldersThatCannotBeListed) {
  TempDir dir;
  writeFile(dir / "a/one.txt", "x");
  writeFile(dir / "b/two.txt", "x");
  writeFile(dir / "b/c/three.txt", "x");
  writeFile(dir / "top.txt", "x");
  {
    ScopedFaults faults({[&](const NativeString& path) { return path == dir / "b"; }, false, nullptr});
    EXPECT_THAT(paths(walkAll(dir.path())), UnorderedElementsAre(dir / "top.txt", dir / "a/one.txt"));
  }
  {
    ScopedFaults faults({[&](const NativeString& path) { return path == dir.path(); }, false, nullptr});
    EXPECT_THAT(walkAll(dir.path()), IsEmpty());
  }
}

// What a walk reports decides what a rescan may remove: the folders it could
// not list (as it spelled them), whether the root was listed, whether it ran
// to its end.
WalkReport walkReporting(const std::string& root, ScanState& state) {
  BlockingQueue<Candidate> queue(scan_test::kRoomyQueue, &state.cancelRequested);
  WalkReport report;
  walkDirectory(optionsFor(root), queue, state, report);
  return report;
}

TEST(DirectoryWalkReport, NamesTheFoldersItCouldNotList) {
  TempDir dir;
  writeFile(dir / "a/one.txt", "x");
  writeFile(dir / "b/two.txt", "x");
  writeFile(dir / "b/c/three.txt", "x");
  writeFile(dir / "d/e/four.txt", "x");
  ScopedFaults faults({[&](const NativeString& path) { return path == dir / "b" || path == dir / "d/e"; }, false, nullptr});
  for (const std::string& root : {dir.path(), dir.path() + "/"}) {
    ScanState state;
    const WalkReport report = walkReporting(root, state);
    EXPECT_TRUE(report.finished) << root;
    EXPECT_TRUE(report.rootListed);
    EXPECT_FALSE(report.unlistedOverflow);
    EXPECT_THAT(report.unlistedFolders, UnorderedElementsAre(dir / "b", dir / "d/e")) << root;
  }
}

TEST(DirectoryWalkReport, ARootThatCannotBeListedIsNotCountedAsListed) {
  TempDir dir;
  writeFile(dir / "file.txt", "x");
  for (const std::string& root : {dir / "missing", dir / "file.txt", std::string()}) {
    ScanState state;
    const WalkReport report = walkReporting(root, state);
    EXPECT_FALSE(report.rootListed) << root;
    EXPECT_THAT(report.unlistedFolders, IsEmpty()) << root;
  }
  ScanState state;
  EXPECT_TRUE(walkReporting(dir.path(), state).rootListed);
}

TEST(DirectoryWalkReport, ACancelledWalkIsNotFinished) {
  TempDir dir;
  writeFile(dir / "a/one.txt", "x");
  writeFile(dir / "b/two.txt", "x");
  ScanState state;
  // The cancel comes while the walk opens its first subfolder.
  ScopedFaults faults({[&](const NativeString& path) {
                         if (path != dir.path()) state.cancelRequested = true;
                         return false;
                       },
                       false, nullptr});
  const WalkReport report = walkReporting(dir.path(), state);
  EXPECT_TRUE(report.rootListed);
  EXPECT_FALSE(report.finished);
}

TEST(DirectoryWalk, HandlesVeryDeepTreesWithoutRecursion) {
  // Removing many folders is slow on some disks; a tmpfs, where there is
  // one, keeps this quick.
  std::optional<ScopedEnv> tmp;
  if (fs::is_directory("/dev/shm")) tmp.emplace("TMPDIR", "/dev/shm");
  TempDir dir;
  constexpr int kDepth = 1500;  // far deeper than a recursive walk's stack would like
  std::string deep = dir.path();
  for (int i = 0; i < kDepth; ++i) {
    deep += "/d";
    fs::create_directory(deep);
  }
  writeFile(deep + "/bottom.txt", "x");
  EXPECT_THAT(paths(walkAll(dir.path())), ElementsAre(deep + "/bottom.txt"));
}

TEST(DirectoryWalk, ReachesFilesBeyondPathMax) {
  TempDir dir;
  const std::string name(200, 'd');
  constexpr int kLevels = 24;  // about 4,800 bytes of path
  std::string deep = dir.path();
  {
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
  if (!found.empty()) {
    EXPECT_EQ(found.begin()->second.size, 13);
  }

  ScopedCurrentDir here(dir.path());
  for (int i = 0; i < kLevels; ++i) fs::current_path(name);
  for (int i = 0; i < kLevels; ++i) {
    fs::current_path("..");
    std::error_code ec;
    fs::remove_all(name, ec);
  }
}

// A huge folder streams through a small queue: the walk waits for the
// consumer instead of gathering the folder in memory.
TEST(DirectoryWalk, StreamsAHugeFolderThroughABoundedQueue) {
  TempDir dir;
  constexpr int kFiles = 20000;
  fs::create_directory(dir / "big");
  for (int i = 0; i < kFiles; ++i) writeFile(dir / ("big/f" + std::to_string(i)), "");
  ScanState state;
  BlockingQueue<Candidate> queue(16, &state.cancelRequested);
  std::atomic<int> consumed{0};
  std::thread consumer([&] {
    Candidate candidate;
    while (queue.pop(candidate)) ++consumed;
  });
  walkDirectory(optionsFor(dir.path()), queue, state);
  queue.close();
  consumer.join();
  EXPECT_EQ(consumed.load(), kFiles);
  EXPECT_EQ(state.scanned.load(), kFiles);
}

TEST(DirectoryWalk, ACancelBeforeTheWalkListsNothing) {
  TempDir dir;
  writeFile(dir / "a.txt", "x");
  ScanState state;
  state.cancelRequested = true;
  BlockingQueue<Candidate> queue(16, &state.cancelRequested);
  walkDirectory(optionsFor(dir.path()), queue, state);
  EXPECT_EQ(state.scanned.load(), 0);
  EXPECT_EQ(state.copyMessage(), "");
}

// The consumer cancels after taking a few candidates of a large folder;
// the walk stops within an entry (or a refused push) of that.
TEST(DirectoryWalk, ACancelDuringALargeFolderStopsItPromptly) {
  TempDir dir;
  constexpr int kFiles = 2000;
  constexpr int kTakenBeforeCancel = 10;
  constexpr size_t kCapacity = 4;
  for (int i = 0; i < kFiles; ++i) writeFile(dir / ("f" + std::to_string(i)), "");
  ScanState state;
  BlockingQueue<Candidate> queue(kCapacity, &state.cancelRequested);
  std::thread consumer([&] {
    Candidate candidate;
    for (int taken = 0; taken < kTakenBeforeCancel && queue.pop(candidate); ++taken) {
    }
    state.cancelRequested = true;
  });
  const auto started = std::chrono::steady_clock::now();
  walkDirectory(optionsFor(dir.path()), queue, state);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  consumer.join();
  EXPECT_LE(state.scanned.load(), kTakenBeforeCancel + static_cast<int>(kCapacity) + 1);
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// A real virtual file system mounted inside the tree is not entered, while
// an ordinary tmpfs is; a root on a virtual file system is still listed.
class MountedTree : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
  }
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
  writeFile(dir / "ram/in-tmpfs.txt", "x");
  EXPECT_THAT(paths(walkAll(dir.path())), UnorderedElementsAre(dir / "mine.txt", dir / "ram/in-tmpfs.txt"));
}

TEST(DirectoryWalk, ARootOnAVirtualFileSystemIsListedButNotDescended) {
  if (!DirectoryListing("/proc/self", true).onVirtualFileSystem()) GTEST_SKIP() << "no proc here";
  const auto found = walkAll("/proc/self");
  EXPECT_FALSE(found.empty());
  for (const auto& [path, candidate] : found) EXPECT_EQ(candidate.parent, "/proc/self") << path;
}

}  // namespace
