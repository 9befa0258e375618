// The Windows file layer: listings (names outside ASCII, links never
// entered), file reading and metadata, private files, the lock file, and
// paths beyond 260 characters.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/test_seam.h"
#include "platform/dir_list.h"
#include "platform/file_identity.h"
#include "platform/file_read.h"
#include "platform/fs.h"
#include "platform/lock_file.h"
#include "platform/private_file.h"
#include "windows_fixture.h"

namespace {

// Gathers a whole listing into a map keyed by UTF-8 name, so that the tests can look entries up
// without relying on the order the system returns them in. A folder that does not open is recorded
// as a failure but does not end the test here: gtest's ASSERT macros need a function returning
// void, and this one returns the map.
std::map<std::string, DirEntry> listAll(const std::string& folder, bool followFinalLink = true) {
  std::map<std::string, DirEntry> entries;
  DirectoryListing listing(native(folder), followFinalLink);
  EXPECT_TRUE(listing.isOpen()) << folder;
  DirEntry entry;
  while (listing.next(entry)) entries[nativeToUtf8(entry.name)] = entry;
  return entries;
}

TEST(WindowsListing, NamesInEveryScriptComeBackExactly) {
  TempDir dir;
  const std::vector<std::string> names = {kCyrillicName + ".txt", kGreekName + ".md", kCjkName + ".docx",
                                          kEmojiName + ".txt", "plain.txt"};
  // Each file holds its own name as content, so its expected size is the UTF-8 length of that
  // name: "plain.txt" must be listed with 9 bytes.
  for (const std::string& name : names) writeFile(dir / name, name);
  writeFile(dir / (kCjkName + "/inner.txt"), "x");
  const auto entries = listAll(dir.path());
  // Five files and one folder make six. The folder's inner.txt must not be counted, since a
  // listing covers one level only.
  ASSERT_EQ(entries.size(), names.size() + 1);
  for (const std::string& name : names) {
    // Ends the test before at() below would throw for a missing name.
    ASSERT_TRUE(entries.count(name)) << name;
    const DirEntry& entry = entries.at(name);
    EXPECT_EQ(entry.kind, EntryKind::Regular);
    EXPECT_EQ(entry.size, static_cast<int64_t>(name.size()));
    EXPECT_GT(entry.modified, 1600000000);  // after 2020
    EXPECT_GT(entry.created, 1600000000);
    EXPECT_FALSE(entry.cloud);
  }
  EXPECT_EQ(entries.at(kCjkName).kind, EntryKind::Directory);
  EXPECT_EQ(entries.at(kCjkName).size, 0);
}

TEST(WindowsListing, EmptyMissingAndFileFolders) {
  TempDir dir;
  writeFile(dir / "file.txt", "x");
  DirectoryListing empty(native(dir.path()), true);
  EXPECT_TRUE(empty.isOpen());
  EXPECT_FALSE(empty.onVirtualFileSystem());
  DirEntry entry;
  ASSERT_TRUE(empty.next(entry));  // file.txt only: "." and ".." never appear
  EXPECT_EQ(nativeToUtf8(entry.name), "file.txt");
  EXPECT_FALSE(empty.next(entry));
  EXPECT_FALSE(empty.next(entry));  // stays at the end
  EXPECT_FALSE(DirectoryListing(native(dir / "missing"), true).isOpen());
  EXPECT_FALSE(DirectoryListing(native(dir / "file.txt"), true).isOpen());
  // An empty path opens nothing; it is not taken for the current folder.
  EXPECT_FALSE(DirectoryListing(NativeString(), true).isOpen());
}

TEST(WindowsListing, ForwardSlashesAndTrailingSeparatorsList) {
  TempDir dir;
  writeFile(dir / "a/b.txt", "x");
  std::string slashed = dir.path() + "/a/";
  // Converts the separators inside the temporary folder's own path too, so the listing gets a path
  // with no backslash at all.
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  EXPECT_EQ(listAll(slashed).count("b.txt"), 1u);
  EXPECT_EQ(listAll(dir.path() + "\\a\\").count("b.txt"), 1u);
}

// Links of every kind are reported as links: the walk never enters them,
// so a link back to its own folder cannot make it loop.
TEST(WindowsListing, LinksAreReportedAsLinksNeverAsFolders) {
  TempDir dir;
  writeFile(dir / "real/inside.txt", "x");
  std::string folder;
  // The junction decides the branch because Windows lets an ordinary user make one, while a
  // symbolic link may need a privilege. The result of makeSymlink is therefore ignored, and the
  // checks below accept one link or two.
  if (makeJunction(dir / "junction", dir / "real")) {
    folder = dir.path();
    makeSymlink(dir / "symlink", dir / "real", /*toFolder=*/true);  // needs developer mode; optional
  } else if (!linkFixture().empty()) {
    folder = linkFixture() + "\\tree";  // Wine: Unix links made by the test script
  } else {
    GTEST_SKIP() << "this system makes no links, and no link fixture was given";
  }
  const auto entries = listAll(folder);
  int links = 0;
  for (const auto& [name, entry] : entries) {
    // Only "real" may be a folder. Every other entry has to be a link, whichever branch made the
    // tree.
    if (name == "real") {
      EXPECT_EQ(entry.kind, EntryKind::Directory);
    } else {
      EXPECT_EQ(entry.kind, EntryKind::Symlink) << name;
      ++links;
      // Not entered as a folder below the root; a root the user typed is
      // followed.
      EXPECT_FALSE(DirectoryListing(native(folder + "\\" + name), /*followFinalLink=*/false).isOpen()) << name;
      EXPECT_TRUE(DirectoryListing(native(folder + "\\" + name), /*followFinalLink=*/true).isOpen()) << name;
      FileInfo info;
      // The information describes the link itself, not its target: the junction leads to a folder,
      // yet isDirectory must be false.
      ASSERT_TRUE(statFile(native(folder + "\\" + name), info));
      EXPECT_TRUE(info.isSymlink);
      EXPECT_FALSE(info.isDirectory);
    }
  }
  // Without this, a listing that showed no links at all would pass, because the checks in the loop
  // would never run.
  EXPECT_GE(links, 1);
}

TEST(WindowsFiles, ReadPrefixAndMetadata) {
  TempDir dir;
  const std::string path = dir / (kCyrillicName + ".txt");
  writeFile(path, "0123456789");
  std::string out;
  // The limit cuts the content: 4 of the 10 bytes come back, and the call still counts as a
  // success.
  ASSERT_TRUE(readFilePrefix(native(path), 4, out));
  EXPECT_EQ(out, "0123");
  // The buffer still holds "0123" here. Getting exactly the ten digits shows that a read replaces
  // the old content and does not append to it. A limit above the file's size is no error.
  ASSERT_TRUE(readFilePrefix(native(path), 1000, out));
  EXPECT_EQ(out, "0123456789");
  // A limit of zero is a successful read of nothing, unlike the failures further down, which
  // return false.
  ASSERT_TRUE(readFilePrefix(native(path), 0, out));
  EXPECT_EQ(out, "");
  writeFile(dir / "empty.txt", "");
  ASSERT_TRUE(readFilePrefix(native(dir / "empty.txt"), 10, out));
  EXPECT_EQ(out, "");
  EXPECT_FALSE(readFilePrefix(native(dir.path()), 10, out));  // a folder is not read
  EXPECT_FALSE(readFilePrefix(native(dir / "missing.txt"), 10, out));
  EXPECT_TRUE(out.empty());

  FileInfo info;
  ASSERT_TRUE(statFile(native(path), info));
  EXPECT_TRUE(info.exists && info.isRegular);
  EXPECT_FALSE(info.isDirectory || info.isSymlink || info.cloud);
  EXPECT_EQ(info.size, 10);
  EXPECT_GT(info.modified, 1600000000);
  ASSERT_TRUE(statFile(native(dir.path()), info));
  EXPECT_TRUE(info.isDirectory);
  EXPECT_FALSE(info.isRegular);
  // The same info was just filled in for an existing folder, so the failed call itself has to
  // leave exists false.
  EXPECT_FALSE(statFile(native(dir / "missing"), info));
  EXPECT_FALSE(info.exists);
}

TEST(WindowsFiles, FilesOpenByOthersForWritingAreStillRead) {
  TempDir dir;
  const std::string path = dir / "busy.log";
  writeFile(path, "line one\n");
  // Another program holds the file open for writing and deletion.
  HeldOpenForWriting other(path);
  // If the file were not really held open, the read below would prove nothing.
  ASSERT_TRUE(other.ok());
  std::string out;
  // Windows refuses to open a file when the new handle's share mode does not allow the access
  // others already have. The read works only if it tolerates a writer.
  EXPECT_TRUE(readFilePrefix(native(path), 100, out));
  EXPECT_EQ(out, "line one\n");
}

TEST(WindowsFiles, ReadOnlyFilesAreReadAndRemoved) {
  TempDir dir;
  const std::string path = dir / "readonly.txt";
  writeFile(path, "kept");
  ASSERT_TRUE(setFileAttributes(path, kAttributeReadOnly));
  std::string out;
  EXPECT_TRUE(readFilePrefix(native(path), 100, out));
  EXPECT_EQ(out, "kept");
  EXPECT_TRUE(isRegularFile(native(path)));
  // Windows normally refuses to delete a file marked read-only, so success here means the
  // attribute did not get in the way.
  EXPECT_TRUE(removeFile(native(path)));
  EXPECT_FALSE(pathExists(native(path)));
  EXPECT_TRUE(removeFile(native(path)));  // gone already: still true
}

TEST(WindowsFiles, FoldersAreCreatedWithTheirParents) {
  TempDir dir;
  // None of the three levels exists yet, so one call has to make them all, with names outside
  // ASCII at both ends.
  const std::string deep = dir / (kCjkName + "/b/" + kEmojiName);
  EXPECT_TRUE(createDirectories(native(deep)));
  EXPECT_TRUE(isDirectory(native(deep)));
  EXPECT_TRUE(createDirectories(native(deep)));  // already there
  EXPECT_TRUE(createDirectories(native(dir / "x\\\\y\\")));  // doubled and trailing separators
  EXPECT_TRUE(isDirectory(native(dir / "x/y")));
  writeFile(dir / "file", "x");
  EXPECT_FALSE(createDirectories(native(dir / "file/sub")));  // a parent that is a file
  EXPECT_FALSE(createDirectories(NativeString()));
  // Even for a folder that exists the answer is -1, so callers cannot read Unix permission bits
  // from it here.
  EXPECT_EQ(fileMode(native(deep)), -1);
}

TEST(WindowsFiles, SameFileSeesThroughSpellings) {
  TempDir dir;
  writeFile(dir / "Same.txt", "x");
  writeFile(dir / "other.txt", "x");
  // This spelling differs from the created name in both letter case and separators, so comparing
  // the path texts would call them different files.
  std::string slashed = dir / "SAME.TXT";
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  EXPECT_TRUE(sameFile(native(dir / "Same.txt"), native(slashed)));
  // Both files contain the same "x", so equal content must not be mistaken for the same file.
  EXPECT_FALSE(sameFile(native(dir / "Same.txt"), native(dir / "other.txt")));
  EXPECT_FALSE(sameFile(native(dir / "Same.txt"), native(dir / "missing.txt")));
}

// Paths beyond MAX_PATH (260) reach the system in their extended form.
TEST(WindowsFiles, PathsLongerThanTheClassicLimitWork) {
  TempDir dir;
  // A single name on NTFS holds at most 255 characters, so the length has to come from depth: each
  // round adds a separator, 40 letters and the Cyrillic name, until the path has at least 400
  // UTF-8 bytes.
  std::string folder = dir.path();
  while (folder.size() < 400) folder += "\\" + std::string(40, 'd') + kCyrillicName;
  // Everything below works inside this folder, so the test stops here if it cannot be made.
  ASSERT_TRUE(createDirectories(native(folder)));
  ASSERT_TRUE(isDirectory(native(folder)));
  const std::string file = folder + "\\long-name-file.txt";
  const std::vector<uint8_t> bytes{'l', 'o', 'n', 'g'};
  ASSERT_TRUE(writePrivateFile(native(file), bytes));
  std::string out;
  ASSERT_TRUE(readFilePrefix(native(file), 100, out));
  EXPECT_EQ(out, "long");
  FileInfo info;
  ASSERT_TRUE(statFile(native(file), info));
  EXPECT_EQ(info.size, 4);
  const auto entries = listAll(folder);
  EXPECT_EQ(entries.count("long-name-file.txt"), 1u);
  // A rename takes two paths, and here both the old and the new one are long.
  EXPECT_TRUE(renameFile(native(file), native(file + ".moved")));
  std::vector<uint8_t> back;
  EXPECT_EQ(readWholeFile(native(file + ".moved"), 100, back), WholeFileRead::kOk);
  EXPECT_TRUE(removePrivateFile(native(file + ".moved")));
  EXPECT_FALSE(pathExists(native(file + ".moved")));
}

TEST(WindowsPrivateFiles, WriteNewReadWholeReplaceAndRemove) {
  TempDir dir;
  const NativeString path = native(dir / "vault.bin");
  const std::vector<uint8_t> first{1, 2, 3};
  ASSERT_TRUE(writePrivateFile(path, first));
  EXPECT_FALSE(writePrivateFile(path, first));  // an existing file is never written through
  std::vector<uint8_t> read;
  EXPECT_EQ(readWholeFile(path, 100, read), WholeFileRead::kOk);
  EXPECT_EQ(read, first);
  // Three bytes against a limit of 2: the file is refused as a whole, where readFilePrefix would
  // return its first two bytes.
  EXPECT_EQ(readWholeFile(path, 2, read), WholeFileRead::kTooLarge);
  // The vector held 1, 2, 3 from the read before, so a refused read must clear it.
  EXPECT_TRUE(read.empty());
  // A missing file has its own result, so a caller can tell "not there yet" from a file that is
  // there but cannot be read, such as the folder on the next line.
  EXPECT_EQ(readWholeFile(native(dir / "missing"), 100, read), WholeFileRead::kMissing);
  EXPECT_EQ(readWholeFile(native(dir.path()), 100, read), WholeFileRead::kFailed);

  // A rename replaces the file at the new name in one step.
  const NativeString other = native(dir / "vault.bin.tmp");
  // Shorter than the first content on purpose: a byte left over from the old file would make the
  // comparison below fail.
  const std::vector<uint8_t> second{9, 9};
  ASSERT_TRUE(writePrivateFile(other, second));
  EXPECT_TRUE(renameFile(other, path));
  EXPECT_FALSE(pathExists(other));
  EXPECT_EQ(readWholeFile(path, 100, read), WholeFileRead::kOk);
  EXPECT_EQ(read, second);
  EXPECT_FALSE(renameFile(native(dir / "missing"), path));
  EXPECT_TRUE(syncDirectory(native(dir.path())));
  EXPECT_TRUE(removePrivateFile(path));
  // The file is already gone, and removing it again still succeeds, so cleanup code may repeat the
  // call.
  EXPECT_TRUE(removePrivateFile(path));
  // The file was just removed, so the first call starts without it. The second must succeed too,
  // unlike writePrivateFile, which refuses an existing file.
  EXPECT_TRUE(ensurePrivateFile(path));
  EXPECT_TRUE(ensurePrivateFile(path));
  EXPECT_FALSE(ensurePrivateFile(native(dir.path())));
}

// A failed step leaves no partial file behind.
TEST(WindowsPrivateFiles, AFailedWriteRemovesThePartialFile) {
  TempDir dir;
  const NativeString path = native(dir / "vault.bin.tmp");
  {
    // The seam lets every step through except the flush, so the write fails late, after the
    // earlier steps have really run. The inner block limits its life to this one write.
    ScopedSeam seam(privateFileSeam(),
                    {[](FileStep step, const NativeString&, const NativeString&) { return step != FileStep::kFlush; }});
    const std::vector<uint8_t> bytes(1000, 7);
    EXPECT_FALSE(writePrivateFile(path, bytes));
  }
  EXPECT_FALSE(pathExists(path));
}

TEST(WindowsLockFile, SharedHoldersExcludeAnExclusiveOne) {
  TempDir dir;
  const NativeString path = native(dir / "index.lock");
  FileLock first;
  FileLock second;
  FileLock exclusive;
  // The last argument is how long to wait: with 0 the answer comes at once, with 50 the call keeps
  // trying for a while before it fails.
  ASSERT_TRUE(first.acquire(path, LockKind::kShared, 0));
  ASSERT_TRUE(second.acquire(path, LockKind::kShared, 0));
  // All three locks belong to one process, so the conflict has to be between lock objects and not
  // merely between processes.
  EXPECT_FALSE(exclusive.acquire(path, LockKind::kExclusive, 0));
  EXPECT_FALSE(exclusive.held());
  first.release();
  second.release();
  // Possible only now that both shared holders have let go. The same object failed before, so a
  // failed attempt does not spoil it for later use.
  ASSERT_TRUE(exclusive.acquire(path, LockKind::kExclusive, 0));
  EXPECT_FALSE(first.acquire(path, LockKind::kShared, 50));  // waits, then gives up
  exclusive.release();
  EXPECT_TRUE(first.acquire(path, LockKind::kShared, 0));
  EXPECT_TRUE(pathExists(path));  // the file itself stays
  EXPECT_FALSE(exclusive.acquire(native(dir.path()), LockKind::kExclusive, 0));  // a folder is no lock file
}

}  // namespace
