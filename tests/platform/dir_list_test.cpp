/*
 * Tests DirectoryListing against real folders built in a TempDir: what it reports for each kind of
 * entry, which paths it refuses to open, and how a caller tells a failed read from the end.
 * listAll drains a listing into a map keyed by name, and kinds reduces that map to names and kinds
 * for comparison. The listing faults are process-wide, so a test installs them through
 * ScopedFaults before it opens the listing they act on. The last tests look at mounted virtual
 * file systems and at a path longer than PATH_MAX.
 */
#include "platform/dir_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A folder that cannot be opened gives an empty map, just as an empty folder does, because next()
// returns false at once. A test that must tell the two apart asks isOpen() itself.
std::map<std::string, DirEntry> listAll(const std::string& path, bool follow = false) {
  std::map<std::string, DirEntry> out;
  DirectoryListing listing(path, follow);
  DirEntry entry;
  while (listing.next(entry)) out[entry.name] = entry;
  return out;
}

std::map<std::string, EntryKind> kinds(const std::map<std::string, DirEntry>& entries) {
  std::map<std::string, EntryKind> out;
  for (const auto& [name, entry] : entries) out[name] = entry.kind;
  return out;
}

// Removes the faults on every exit of a test.
struct ScopedFaults {
  // The three members are, in order: a predicate that fails the open of a path, a flag that
  // withholds entry types, and a predicate that fails a read part-way. A null predicate injects
  // nothing.
  explicit ScopedFaults(DirectoryListingFaults faults) { setDirectoryListingFaults(std::move(faults)); }
  // Sets the defaults, not the faults that were there before, so two of these must not be nested:
  // the end of the inner one would also clear the outer one's.
  ~ScopedFaults() { setDirectoryListingFaults(DirectoryListingFaults()); }
};

class DirListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFile(dir / "a.txt", "hello");
    writeFile(dir / "empty", "");
    fs::create_directory(dir / "sub");
    fs::create_symlink(dir / "sub", dir / "link-to-sub");
    fs::create_symlink(dir / "a.txt", dir / "link-to-file");
    // The target does not exist, so a listing that classified entries with stat() instead of
    // lstat() could not report this one as a link.
    fs::create_symlink("nowhere", dir / "dangling");
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without the
    // FIFO.
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // Two days back, so a listing that reported the current time would not match st_mtime.
    fs::last_write_time(dir / "a.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
  }

  TempDir dir;
};

// Whatever the file system says of types, and also when it says nothing
// (each entry is then classified from lstat), the kinds are the same.
class DirListKindsTest : public DirListTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DirListKindsTest, ReportsEachKindWithoutFollowingLinks) {
  ScopedFaults faults({nullptr, /*withoutEntryTypes=*/GetParam(), nullptr});
  const auto entries = listAll(dir.path());
  EXPECT_THAT(kinds(entries), UnorderedElementsAre(Pair("a.txt", EntryKind::Regular), Pair("empty", EntryKind::Regular),
                                                   Pair("sub", EntryKind::Directory),
                                                   Pair("link-to-sub", EntryKind::Symlink),
                                                   Pair("link-to-file", EntryKind::Symlink),
                                                   Pair("dangling", EntryKind::Symlink), Pair("pipe", EntryKind::Other)));
  const DirEntry& file = entries.at("a.txt");
  EXPECT_EQ(file.size, 5);
  struct stat st {};
  ASSERT_EQ(::lstat((dir / "a.txt").c_str(), &st), 0);
  EXPECT_EQ(file.modified, st.st_mtime);
  EXPECT_FALSE(file.cloud);
  EXPECT_EQ(entries.at("link-to-file").size, 0);  // a link's metadata is never its target's
}

// The parameter is the withoutEntryTypes flag: true hides the types and forces the lstat path,
// hence its name.
INSTANTIATE_TEST_SUITE_P(EntryTypes, DirListKindsTest, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "FromLstat" : "FromFileSystem"; });

TEST_F(DirListTest, FailsToOpenWhatIsNotAFolder) {
  // Links are followed here, so no refusal comes from the link rule. The FIFO has no writer, so an
  // open that waited for one would hang the test.
  const std::string cases[] = {dir / "missing", dir / "a.txt", dir / "a.txt/below", dir / "pipe", ""};
  for (const std::string& path : cases) {
    DirectoryListing listing(path, /*followFinalLink=*/true);
    EXPECT_FALSE(listing.isOpen()) << path;
    DirEntry entry;
    // Calling next() on a listing that did not open has to be harmless, since listAll does so
    // without asking.
    EXPECT_FALSE(listing.next(entry)) << path;
  }
}

TEST_F(DirListTest, FollowsAFinalLinkOnlyWhenAsked) {
  writeFile(dir / "sub/inner.txt", "x");
  // Both checks use the same path, so only the flag decides whether the link is entered.
  EXPECT_FALSE(DirectoryListing(dir / "link-to-sub", /*followFinalLink=*/false).isOpen());
  EXPECT_THAT(kinds(listAll(dir / "link-to-sub", /*follow=*/true)),
              UnorderedElementsAre(Pair("inner.txt", EntryKind::Regular)));
}

TEST_F(DirListTest, AnEmptyFolderListsNothing) {
  // Asked separately because the empty map below would also come from a folder that failed to
  // open.
  DirectoryListing listing(dir / "sub", false);
  EXPECT_TRUE(listing.isOpen());
  EXPECT_THAT(listAll(dir / "sub"), IsEmpty());
}

TEST_F(DirListTest, KeepsNamesThatAreNotUtf8ByteForByte) {
  // Linux forbids only '/' and NUL in a name. The byte 0xE9 followed by '.' is not valid UTF-8,
  // and 0xFF and 0xFE never occur in it, so any conversion on the way would change or drop these
  // names.
  const std::string names[] = {"caf\xe9.txt", "\xff\xfe", "line\nbreak", "back\\slash", " lead and trail "};
  for (const std::string& name : names) writeFile(dir / ("sub/" + name), "x");
  std::vector<std::string> listed;
  for (const auto& [name, entry] : listAll(dir / "sub")) listed.push_back(name);
  EXPECT_THAT(listed, UnorderedElementsAre(names[0], names[1], names[2], names[3], names[4]));
}

TEST_F(DirListTest, TheOpenFaultFailsOnlyTheChosenFolders) {
  // The predicate compares whole path strings, so the listing has to be opened with the same
  // spelling for the fault to hit it.
  ScopedFaults faults({[&](const NativeString& path) { return path == dir / "sub"; }, false, nullptr});
  EXPECT_FALSE(DirectoryListing(dir / "sub", false).isOpen());
  EXPECT_TRUE(DirectoryListing(dir.path(), false).isOpen());
}

TEST_F(DirListTest, AFolderOfManyEntriesIsListedCompletely) {
  constexpr int kFiles = 5000;
  for (int i = 0; i < kFiles; ++i) writeFile(dir / ("sub/f" + std::to_string(i)), "");
  // The map counts distinct names, so a lost entry makes the size smaller than 5,000, while a name
  // listed twice would not show.
  EXPECT_EQ(listAll(dir / "sub").size(), static_cast<size_t>(kFiles));
  DirectoryListing listing(dir / "sub", false);
  DirEntry entry;
  // Runs to the end first, because a clean end is told from a broken one only after next() has
  // returned false.
  while (listing.next(entry)) {
  }
  EXPECT_FALSE(listing.failed());
}

// A listing whose read fails part-way says so, unlike one that reached its
// end, so that the caller knows entries are missing.
TEST_F(DirListTest, AReadFailurePartWayIsToldFromTheEnd) {
  writeFile(dir / "sub/a", "");
  writeFile(dir / "sub/b", "");
  ScopedFaults faults({nullptr, false, [&](const NativeString& path) { return path == dir / "sub"; }});
  DirectoryListing listing(dir / "sub", false);
  DirEntry entry;
  // The fault lets one entry through before it strikes, although the folder holds two. That makes
  // the failure one that comes part-way.
  EXPECT_TRUE(listing.next(entry));
  EXPECT_FALSE(listing.failed());
  EXPECT_FALSE(listing.next(entry));
  EXPECT_TRUE(listing.failed());
  // A failed listing stays ended; another call does not resume it.
  EXPECT_FALSE(listing.next(entry));
  EXPECT_FALSE(DirectoryListing(dir.path(), false).failed());
}

// Looks for a mount of the given type at exactly this path. In mountinfo the mount point stands
// between spaces and the type follows " - " later on the same line. The spaces in the needle keep
// "/proc" from matching "/proc/sys". The search goes on after a mismatch because one path can
// appear on several lines.
bool mounted(const char* path, const char* type) {
  const std::string table = readFile("/proc/self/mountinfo");
  const std::string needle = std::string(" ") + path + " ";
  for (size_t at = table.find(needle); at != std::string::npos; at = table.find(needle, at + 1)) {
    const size_t lineEnd = table.find('\n', at);
    const size_t dash = table.find(" - ", at);
    // The separator must lie before the line's end, or it belongs to a later mount. If none is
    // found, dash is npos, which is not below lineEnd, so compare() is not reached with a bad
    // position.
    if (dash < lineEnd && table.compare(dash + 3, std::strlen(type), type) == 0) return true;
  }
  return false;
}

TEST(VirtualFileSystems, AreToldFromOrdinaryFolders) {
  TempDir dir;
  EXPECT_FALSE(DirectoryListing(dir.path(), false).onVirtualFileSystem());
  EXPECT_FALSE(DirectoryListing("/", false).onVirtualFileSystem());
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {{"/proc", "proc"}, {"/sys", "sysfs"}, {"/dev", "devtmpfs"}, {"/dev/pts", "devpts"}};
  int checked = 0;
  for (const Case& c : cases) {
    // Containers often mount something else at these paths, or nothing, so such a case is passed
    // over instead of failing.
    if (!mounted(c.path, c.type)) continue;
    DirectoryListing listing(c.path, false);
    ASSERT_TRUE(listing.isOpen()) << c.path;
    EXPECT_TRUE(listing.onVirtualFileSystem()) << c.path;
    DirEntry entry;
    EXPECT_TRUE(listing.next(entry)) << c.path;  // still listable when asked
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "no virtual file system mounted here";
}

// A tmpfs lives in memory but holds files that programs and users put there, so it has to count as
// an ordinary folder.
TEST(VirtualFileSystems, AnOrdinaryTmpfsIsNotOne) {
  if (!mounted("/dev/shm", "tmpfs")) GTEST_SKIP() << "/dev/shm is not a tmpfs here";
  EXPECT_FALSE(DirectoryListing("/dev/shm", false).onVirtualFileSystem());
}

// A chain of folders whose full path is longer than PATH_MAX, built and
// removed through relative paths.
class DeepChain {
 public:
  // Each level adds a slash and 200 bytes, so 24 levels add 4,824 bytes to the root, above Linux's
  // PATH_MAX of 4,096. One name of 200 bytes still fits the usual limit of 255.
  static constexpr int kLevels = 24;  // 24 names of 200 bytes: about 4,800 bytes

  explicit DeepChain(const std::string& root) : root_(root) {
    // Changes the current folder of the whole process while the chain is built. Each call then
    // handles one relative name, and no system call sees the long path.
    ScopedCurrentDir here(root);
    for (int i = 0; i < kLevels; ++i) {
      fs::create_directory(name());
      fs::current_path(name());
    }
    writeFile("deep.txt", "at the bottom");
  }
  ~DeepChain() {
    ScopedCurrentDir here(root_);
    // Goes down to the bottom first, then steps up and removes each folder from its parent, so
    // remove_all never has to descend through the long chain.
    for (int i = 0; i < kLevels; ++i) fs::current_path(name());
    for (int i = 0; i < kLevels; ++i) {
      fs::current_path("..");
      // The error is dropped, so a folder that cannot be removed does not make the destructor
      // throw.
      std::error_code ec;
      fs::remove_all(name(), ec);
    }
  }
  std::string path() const {
    std::string out = root_;
    for (int i = 0; i < kLevels; ++i) out += "/" + name();
    return out;
  }
  static std::string name() { return std::string(200, 'd'); }

 private:
  std::string root_;
};

TEST(LongPaths, AFolderBeyondPathMaxIsListed) {
  TempDir dir;
  // Declared after dir and so destroyed before it, while the root folder is still there to enter.
  DeepChain chain(dir.path());
  ASSERT_GT(chain.path().size(), static_cast<size_t>(PATH_MAX));
  const auto entries = listAll(chain.path());
  ASSERT_EQ(entries.count("deep.txt"), 1u);
  EXPECT_EQ(entries.at("deep.txt").kind, EntryKind::Regular);
  // The 13 bytes of "at the bottom": the metadata has to be found at this depth too, not just the
  // name.
  EXPECT_EQ(entries.at("deep.txt").size, 13);
  EXPECT_FALSE(DirectoryListing(chain.path() + "/missing", false).isOpen());
}

}  // namespace
