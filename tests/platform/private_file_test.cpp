/*
 * Tests reading whole files within a limit, writing new owner-only files, renaming, removing and
 * flushing folders, both when they work and when a step fails. Large files go through
 * PrivateFileWriter as create, append, finish; writePrivateFile does it in one call.
 * removePrivateFileHeld removes the name but keeps a regular file open in a HeldDeletion until
 * that is released. Failures are forced through a process-wide seam that is asked before a step;
 * refuseOneKind answers from two globals, which a test sets first.
 */
#include "platform/private_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_seam.h"
#include "platform/fs.h"
#include "support/posix_files.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::string_literals;

Bytes toBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string toText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(ReadWholeFile, ReadsRegularFilesWithinTheLimitOnly) {
  TempDir dir;
  writeFile(dir / "file", "0123456789");
  writeFile(dir / "empty", "");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    uint64_t limit;
    WholeFileRead result;
    const char* content;
  };
  // The limit is inclusive: ten bytes pass with 10 and are too large with 9. A missing file has a
  // result of its own, apart from one that is there but cannot be read.
  const Case cases[] = {
      {"file", 10, WholeFileRead::kOk, "0123456789"},
      {"file", 9, WholeFileRead::kTooLarge, ""},
      {"empty", 0, WholeFileRead::kOk, ""},
      {"missing", 100, WholeFileRead::kMissing, ""},
      {"folder", 100, WholeFileRead::kFailed, ""},
      {"link", 100, WholeFileRead::kFailed, ""},  // links are not followed
      {"fifo", 100, WholeFileRead::kFailed, ""},  // and nothing blocks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Old content in the buffer shows that every outcome other than kOk leaves it empty.
    Bytes out = toBytes("previous content");
    EXPECT_EQ(readWholeFile(dir / c.name, c.limit, out), c.result);
    EXPECT_EQ(toText(out), c.content);
  }
}

TEST(ReadWholeFile, ReadsLargeFilesWhole) {
  TempDir dir;
  std::string big(20 << 20, 'x');  // more than one transfer
  // A different last byte shows that the tail is the file's own and not a repeat of earlier bytes.
  big[big.size() - 1] = 'y';
  writeFile(dir / "big", big);
  Bytes out;
  ASSERT_EQ(readWholeFile(dir / "big", big.size(), out), WholeFileRead::kOk);
  // Compared with == because EXPECT_EQ would print the huge strings when they differ.
  EXPECT_TRUE(toText(out) == big);
}

TEST(WritePrivateFile, CreatesAnOwnerOnlyFileWithAllBytes) {
  ScopedUmask open(0);  // the mode must not depend on the umask
  TempDir dir;
  // The s suffix keeps all 23 bytes; a plain C string would end at the NUL after 12.
  const std::string content = "secret bytes\0with a NUL"s;
  ASSERT_TRUE(writePrivateFile(dir / "new", toBytes(content)));
  EXPECT_EQ(fileMode(dir / "new"), 0600);
  EXPECT_EQ(readFile(dir / "new"), content);
  ASSERT_TRUE(writePrivateFile(dir / "empty", {}));
  EXPECT_EQ(readFile(dir / "empty"), "");
}

TEST(PrivateFileWriter, WritesLargeFilesPieceByPieceWhole) {
  // Pieces of an odd size across several stretches the writer hands to the
  // disk while it writes: every byte lands where it belongs.
  TempDir dir;
  // The total makes 33 full pieces of 3,145,735 bytes and a last one of 1,048,348, so the pieces
  // drift across every round boundary.
  constexpr size_t kPiece = (3 << 20) + 7;
  constexpr size_t kTotal = (100 << 20) + 3;
  std::string expected;
  expected.reserve(kTotal);
  PrivateFileWriter writer;
  ASSERT_TRUE(writer.create(dir / "large"));
  for (size_t done = 0; done < kTotal;) {
    Bytes piece(std::min(kPiece, kTotal - done));
    // Each byte follows from its offset in the whole file, not in the piece: offset 7 gives 131,
    // and offset 14 gives 262, stored as 6. A piece written at the wrong place would therefore
    // show.
    for (size_t i = 0; i < piece.size(); ++i) piece[i] = static_cast<uint8_t>((done + i) * 131 / 7);
    ASSERT_TRUE(writer.append(piece));
    expected.append(piece.begin(), piece.end());
    done += piece.size();
  }
  ASSERT_TRUE(writer.finish());
  EXPECT_TRUE(readFile(dir / "large") == expected);
}

TEST(WritePrivateFile, NeverWritesThroughWhatIsAlreadyThere) {
  TempDir dir;
  writeFile(dir / "existing", "keep me");
  writeFile(dir / "target", "keep me too");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_directory(dir / "folder");
  // The last name has no parent folder, and the write must not create one.
  for (const char* name : {"existing", "link", "folder", "missing-parent/file"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(writePrivateFile(dir / name, toBytes("new")));
  }
  EXPECT_EQ(readFile(dir / "existing"), "keep me");
  EXPECT_EQ(readFile(dir / "target"), "keep me too");
  EXPECT_TRUE(fs::is_symlink(dir / "link"));
}

// A write the kernel cuts short (here at the file size limit, which holds
// for root too) fails, and no partial file is left behind.
TEST(WritePrivateFile, AShortWriteFailsAndLeavesNothing) {
  TempDir dir;
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error that the code under test can handle.
  auto* previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = previous;
  // The limit falls inside the 10,000 bytes, so the first 4,096 can be written before the rest
  // fails.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Kept in a variable so that the limit, which covers the whole process, is lifted before any
  // expectation reports.
  const bool written = writePrivateFile(dir / "cut", Bytes(10000, 'z'));
  ::setrlimit(RLIMIT_FSIZE, &previous);
  ::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(written);
  EXPECT_FALSE(pathExists(dir / "cut"));
}

TEST(RenameFile, ReplacesTheTargetAtomically) {
  TempDir dir;
  writeFile(dir / "new", "new");
  writeFile(dir / "old", "old");
  ASSERT_TRUE(renameFile(dir / "new", dir / "old"));
  EXPECT_EQ(readFile(dir / "old"), "new");
  EXPECT_FALSE(pathExists(dir / "new"));
  // A failed rename must leave the target as it was, which the next line checks.
  EXPECT_FALSE(renameFile(dir / "missing", dir / "old"));
  EXPECT_EQ(readFile(dir / "old"), "new");
}

TEST(RemovePrivateFile, RemovesFilesAndLinksButNotTargets) {
  TempDir dir;
  writeFile(dir / "target", "t");
  fs::create_symlink(dir / "target", dir / "link");
  EXPECT_TRUE(removePrivateFile(dir / "link"));
  EXPECT_FALSE(pathExists(dir / "link"));
  EXPECT_EQ(readFile(dir / "target"), "t");
  EXPECT_TRUE(removePrivateFile(dir / "target"));
  EXPECT_TRUE(removePrivateFile(dir / "target"));  // already gone
}

// Only a regular file's space is held; whatever else is at the path goes as
// removePrivateFile takes it, and a refused step leaves nothing open.
TEST(RemovePrivateFileHeld, HoldsTheSpaceOfARegularFileOnly) {
  struct Case {
    const char* name;
    const char* entry;  // "file", "link", "fifo", "missing"
    bool refused;
    bool removed;
    bool held;
  };
  const Case cases[] = {
      {"a regular file", "file", false, true, true},
      {"a link, its target kept", "link", false, true, false},
      {"a FIFO, never opened to block", "fifo", false, true, false},
      {"nothing there", "missing", false, true, false},
      {"a refused deletion", "file", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = dir / "entry";
    writeFile(dir / "target", "kept");
    const std::string entry = c.entry;
    if (entry == "file") writeFile(path, "the space of this file");
    if (entry == "link") fs::create_symlink(dir / "target", path);
    if (entry == "fifo") {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    // The refusing case lets every step but the removal pass. The others take allowStep from a
    // default PrivateFileSeam, so nothing is refused.
    ScopedSeam hook(privateFileSeam(), {c.refused ? [](FileStep step, const NativeString&, const NativeString&) {
                                          return step != FileStep::kRemove;
                                        }
                                                  : PrivateFileSeam().allowStep});
    HeldDeletion held;
    EXPECT_EQ(removePrivateFileHeld(path, held), c.removed);
    // symlink_status looks at the entry itself, so a link that was left behind would count as
    // present although its target exists in any case.
    EXPECT_EQ(fs::symlink_status(path).type() == fs::file_type::not_found, c.removed);
    EXPECT_EQ(held.held(), c.held);
    // A deleted file keeps its disk space until its last descriptor closes, so one open deleted
    // file is the hold itself. After release() the count has to be 0.
    EXPECT_EQ(openDeletedFiles(path), c.held ? 1 : 0);
    EXPECT_EQ(readFile(dir / "target"), "kept");
    held.release();
    EXPECT_FALSE(held.held());
    EXPECT_EQ(openDeletedFiles(path), 0);
  }
}

// A second deletion into the same hold gives the first file's space back.
TEST(RemovePrivateFileHeld, AHoldReusedReleasesWhatItHeld) {
  TempDir dir;
  writeFile(dir / "a", "a");
  writeFile(dir / "b", "b");
  HeldDeletion held;
  ASSERT_TRUE(removePrivateFileHeld(dir / "a", held));
  ASSERT_TRUE(removePrivateFileHeld(dir / "b", held));
  EXPECT_EQ(openDeletedFiles(dir / "a"), 0);
  EXPECT_EQ(openDeletedFiles(dir / "b"), 1);
  // A move hands over the open file and leaves the source empty, so the two objects do not both
  // release it.
  HeldDeletion moved = std::move(held);
  EXPECT_FALSE(held.held());
  EXPECT_TRUE(moved.held());
  // Assigning an empty hold gives up the one in place, as a second deletion does.
  moved = HeldDeletion();
  EXPECT_EQ(openDeletedFiles(dir / "b"), 0);
}

TEST(SyncDirectory, FlushesExistingFoldersOnly) {
  TempDir dir;
  EXPECT_TRUE(syncDirectory(dir.path()));
  EXPECT_FALSE(syncDirectory(dir / "missing"));
  writeFile(dir / "file", "x");
  EXPECT_FALSE(syncDirectory(dir / "file"));
}

// --- The fault seam.

FileStep g_refused = FileStep::kRead;
bool g_refuseCleanup = false;

// Removal is decided by g_refuseCleanup alone, before g_refused is looked at, so setting g_refused
// to kRemove has no effect.
bool refuseOneKind(FileStep step, const NativeString&, const NativeString&) {
  if (step == FileStep::kRemove) return !g_refuseCleanup;
  return step != g_refused;
}

TEST(FileStepHook, ARefusedStepFailsTheWriteAndItsFileIsRemoved) {
  // A refused flush or close also counts as a failed write, although all bytes may have been
  // handed over by then.
  const FileStep steps[] = {FileStep::kCreate, FileStep::kWrite, FileStep::kFlush, FileStep::kClose};
  for (FileStep step : steps) {
    SCOPED_TRACE(static_cast<int>(step));
    TempDir dir;
    g_refused = step;
    // Removal stays allowed, so the writer can take away its unfinished file.
    g_refuseCleanup = false;
    ScopedSeam hook(privateFileSeam(), {refuseOneKind});
    EXPECT_FALSE(writePrivateFile(dir / "file", toBytes("0123456789")));
    EXPECT_FALSE(pathExists(dir / "file"));
  }
}

TEST(FileStepHook, ACrashInTheWriteLeavesHalfTheBytes) {
  TempDir dir;
  g_refused = FileStep::kWrite;
  g_refuseCleanup = true;  // the process is gone: nothing cleans up
  ScopedSeam hook(privateFileSeam(), {refuseOneKind});
  EXPECT_FALSE(writePrivateFile(dir / "file", toBytes("0123456789")));
  // A refused kWrite still puts down the first half, 5 of 10 bytes, and with removal refused as
  // well they stay on disk.
  EXPECT_EQ(readFile(dir / "file"), "01234");
}

TEST(FileStepHook, RefusesEachOtherOperation) {
  TempDir dir;
  writeFile(dir / "a", "a");
  // Refuses every step. The file was written before the hook was set, and its content is checked
  // at the end to show that nothing moved or removed it.
  ScopedSeam hook(privateFileSeam(), {[](FileStep, const NativeString&, const NativeString&) { return false; }});
  Bytes out;
  EXPECT_EQ(readWholeFile(dir / "a", 10, out), WholeFileRead::kFailed);
  EXPECT_FALSE(renameFile(dir / "a", dir / "b"));
  EXPECT_FALSE(removePrivateFile(dir / "a"));
  EXPECT_FALSE(syncDirectory(dir.path()));
  EXPECT_EQ(readFile(dir / "a"), "a");
}

}  // namespace
