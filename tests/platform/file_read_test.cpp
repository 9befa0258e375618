/*
 * Exercises three ways to look at a file: reading its first bytes up to a budget, asking for its
 * metadata, and reading at offsets through an open ReadOnlyFile. Both kinds of read accept regular
 * files only and do not follow a final link. readRange turns an offset read into a string the
 * tests can compare. The seam tests swap the file between check and open; the callback finds its
 * path in g_swapPath, which has to be set before the open.
 */
#include "platform/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <filesystem>
#include <string>
#include <thread>

#include "common/test_seam.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

TEST(ReadFilePrefix, ReadsUpToTheBudgetOrTheEnd) {
  TempDir dir;
  writeFile(dir / "ten", "0123456789");
  writeFile(dir / "empty", "");
  struct Case {
    const char* name;
    uint64_t budget;
    const char* expected;
  };
  // A budget below the file's size is no failure: 4 of ten bytes gives "0123" and true. A budget
  // of 0 succeeds with nothing.
  const Case cases[] = {
      {"ten", 100, "0123456789"}, {"ten", 10, "0123456789"}, {"ten", 4, "0123"},
      {"ten", 0, ""},             {"empty", 100, ""},
  };
  for (const Case& c : cases) {
    // The old content shows that the result replaces what was there, also when nothing is read.
    std::string out = "stale";
    EXPECT_TRUE(readFilePrefix(dir / c.name, c.budget, out)) << c.name << " " << c.budget;
    EXPECT_EQ(out, c.expected) << c.name << " " << c.budget;
  }
}

TEST(ReadFilePrefix, ReadsPastOneChunkOfASparseFile) {
  TempDir dir;
  writeFile(dir / "sparse", "head");
  // Growing the file leaves a hole, so 128 MiB take almost no disk space. The budget of 3 MiB and
  // 7 bytes ends far inside it and off any round boundary.
  fs::resize_file(dir / "sparse", 128ull << 20);
  std::string out;
  ASSERT_TRUE(readFilePrefix(dir / "sparse", (3u << 20) + 7, out));
  EXPECT_EQ(out.size(), (3u << 20) + 7);  // several reads, not one short one
  EXPECT_EQ(out.substr(0, 4), "head");
}

TEST(ReadFilePrefix, RefusesAnythingButARegularFile) {
  TempDir dir;
  writeFile(dir / "target", "secret");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "target", dir / "link");
  // The device would read as an empty file if it were opened, so success there would pass for real
  // content.
  const std::string cases[] = {dir / "missing", dir / "folder", dir / "link", dir / "target/below", "/dev/null", ""};
  for (const std::string& path : cases) {
    std::string out = "stale";
    EXPECT_FALSE(readFilePrefix(path, 100, out)) << path;
    // A refused path must also clear the output, so the caller cannot take old bytes for this
    // file's.
    EXPECT_EQ(out, "") << path;
  }
}

// Opening a FIFO for reading would release a writer waiting in open(); it
// must stay waiting, because the FIFO is never opened at all.
TEST(ReadFilePrefix, NeverOpensAFifo) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Atomic because the writer thread sets it while the test thread reads it.
  std::atomic<bool> writerOpened{false};
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // blocks until a reader opens
    writerOpened = true;
    if (fd >= 0) ::close(fd);
  });
  std::string out;
  EXPECT_FALSE(readFilePrefix(fifo, 100, out));
  // Gives a wrongly released writer time to return from open() and set the flag before it is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(writerOpened.load());
  // Release the writer.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  writer.join();
  // Closed only after the join: a writer that reaches its open() late still needs a reader there,
  // or it would wait for good.
  if (reader >= 0) ::close(reader);
}

TEST(StatFile, ReportsTheEntryItselfNotALinkTarget) {
  TempDir dir;
  writeFile(dir / "file", "12345");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link");
  FileInfo info;
  ASSERT_TRUE(statFile(dir / "file", info));
  EXPECT_TRUE(info.exists && info.isRegular);
  EXPECT_EQ(info.size, 5);
  struct stat st {};
  ASSERT_EQ(::stat((dir / "file").c_str(), &st), 0);
  EXPECT_EQ(info.modified, st.st_mtime);
  EXPECT_FALSE(info.cloud);

  ASSERT_TRUE(statFile(dir / "link", info));
  EXPECT_TRUE(info.isSymlink);
  EXPECT_FALSE(info.isRegular);
  ASSERT_TRUE(statFile(dir / "folder", info));
  EXPECT_TRUE(info.isDirectory);
  // info still holds the folder's values from the call before, so a failed call has to reset it.
  EXPECT_FALSE(statFile(dir / "missing", info));
  EXPECT_FALSE(info.exists);
}

TEST(LongPaths, AFileBeyondPathMaxIsReadAndStated) {
  TempDir dir;
  const std::string name(200, 'd');
  constexpr int kLevels = 24;  // about 4,800 bytes in all
  std::string path = dir.path();
  {
    // The block ends the stay in the deep folder, so the calls below work from the absolute path
    // alone.
    ScopedCurrentDir here(dir.path());
    for (int i = 0; i < kLevels; ++i) {
      fs::create_directory(name);
      fs::current_path(name);
      path += "/" + name;
    }
    writeFile("deep.txt", "at the bottom");
  }
  path += "/deep.txt";
  ASSERT_GT(path.size(), static_cast<size_t>(PATH_MAX));
  std::string out;
  EXPECT_TRUE(readFilePrefix(path, 100, out));
  EXPECT_EQ(out, "at the bottom");
  FileInfo info;
  EXPECT_TRUE(statFile(path, info));
  EXPECT_EQ(info.size, 13);
  EXPECT_FALSE(readFilePrefix(path + "x", 100, out));

  // Tear down from the bottom: the whole path is too long for remove_all.
  ScopedCurrentDir here(dir.path());
  // Enters one name at a time, then removes each folder from its parent on the way up.
  for (int i = 0; i < kLevels; ++i) fs::current_path(name);
  for (int i = 0; i < kLevels; ++i) {
    fs::current_path("..");
    std::error_code ec;
    fs::remove_all(name, ec);
  }
}

// Keeps a failure apart from the end of the file: a negative count gives "<failed>", zero gives
// "". Asking for 100 bytes at offset 6 of a ten-byte file gets 4, and the string is cut to "6789".
std::string readRange(const ReadOnlyFile& file, uint64_t offset, size_t count) {
  std::string bytes(count, '\0');
  const int64_t got = file.readAt(offset, bytes.data(), count);
  if (got < 0) return "<failed>";
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

TEST(ReadOnlyFile, OpensOnlyRegularFiles) {
  TempDir dir;
  writeFile(dir / "file", "content");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "file", dir / "link");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    bool opens;
  };
  const Case cases[] = {{"file", true},    {"folder", false},  {"link", false},
                        {"fifo", false},   {"missing", false}, {"file/below", false}};
  for (const Case& c : cases) {
    ReadOnlyFile file;
    EXPECT_EQ(file.open(dir / c.name), c.opens) << c.name;
    EXPECT_EQ(file.isOpen(), c.opens) << c.name;
  }
  ReadOnlyFile device;
  EXPECT_FALSE(device.open("/dev/zero"));
}

TEST(ReadOnlyFile, ReadsAtOffsetsUpToTheEnd) {
  TempDir dir;
  writeFile(dir / "f", "0123456789");
  ReadOnlyFile file;
  ASSERT_TRUE(file.open(dir / "f"));
  EXPECT_EQ(file.size(), 10);
  EXPECT_EQ(readRange(file, 0, 4), "0123");
  EXPECT_EQ(readRange(file, 6, 100), "6789");
  EXPECT_EQ(readRange(file, 10, 5), "");
  EXPECT_EQ(readRange(file, 1000, 5), "");
  // The offset is 2^64 - 3, and adding 5 wraps round to 2. A range check on the sum alone would
  // take it for a place inside the file.
  EXPECT_EQ(readRange(file, ~0ull - 2, 5), "<failed>");
  file.close();
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(file.size(), -1);
  EXPECT_EQ(readRange(file, 0, 4), "<failed>");
}

TEST(ReadOnlyFile, KeepsReadingTheFileItOpenedWhenThePathChanges) {
  TempDir dir;
  writeFile(dir / "f", "original");
  ReadOnlyFile file;
  ASSERT_TRUE(file.open(dir / "f"));
  writeFile(dir / "other", "replacement");
  // The rename gives the name to another file, while the open descriptor still refers to the first
  // one.
  fs::rename(dir / "other", dir / "f");
  EXPECT_EQ(readRange(file, 0, 100), "original");
}

// The seam: what is at the path is swapped between the type check and the
// open.
std::string g_swapPath;

// Acts on the chosen path only and leaves other opens alone. The old file is removed first because
// mkfifo fails when the name exists.
void swapForFifo(const NativeString& path) {
  if (path != g_swapPath) return;
  fs::remove(path);
  ::mkfifo(path.c_str(), 0600);
}

TEST(ReadOnlyFile, AFifoSwappedInAfterTheCheckIsRefusedWithoutBlocking) {
  TempDir dir;
  writeFile(dir / "f", "regular when checked");
  g_swapPath = dir / "f";
  bool opened = false;
  bool read = false;
  {
    // The seam ends with this block, so the results are kept in the two flags and checked once it
    // is gone.
    ScopedSeam seam(fileReadSeam(), {swapForFifo});
    ReadOnlyFile file;
    opened = file.open(dir / "f");
    std::string prefix;
    writeFile(dir / "g", "regular when checked");
    g_swapPath = dir / "g";
    read = readFilePrefix(dir / "g", 100, prefix);
  }
  EXPECT_FALSE(opened);
  EXPECT_FALSE(read);
  // Shows that the swap took place, so the refusal did not come from a file that was still
  // regular.
  EXPECT_TRUE(fs::is_fifo(dir / "f"));
}

}  // namespace
