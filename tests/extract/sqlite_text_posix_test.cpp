// The SQLite reader on POSIX: a name with '?', a link, a log that is a FIFO
// or a folder, and a checked file swapped for a FIFO, a folder or a link
// before it is opened.

#include "extract/sqlite_text.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <string>
#include <unistd.h>

#include "common/test_seam.h"
#include "platform/file_read.h"
#include "reader_fixtures.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSqliteTextPosixLimit = 262144;

// '?' has no place in a Windows file name.
TEST(SqliteText, PathsWithAQuestionMark) {
  TempDir dir;
  for (const char* name : {"a?b.db"}) {
    ASSERT_TRUE(makeSqlite(dir / name, "CREATE TABLE t(x); INSERT INTO t VALUES('found');")) << name;
    EXPECT_NE(sqliteText(native(dir / name), kSqliteTextPosixLimit).find("x: found"), std::string::npos) << name;
  }
}

TEST(SqliteText, LinksAreNotFollowed) {
  TempDir dir;
  ASSERT_TRUE(makeSqlite(dir / "real.db", "CREATE TABLE t(x); INSERT INTO t VALUES('linked');"));
  fs::create_symlink(dir / "real.db", dir / "link.db");
  EXPECT_EQ(sqliteText(native(dir / "link.db"), kSqliteTextPosixLimit), "");  // links are not followed
}

TEST(SqliteText, ALogThatIsNoRegularFileIsLeftAlone) {
  TempDir dir;
  const std::string path = dir / "m.db";
  ASSERT_TRUE(makeSqlite(path, "CREATE TABLE t(v); INSERT INTO t VALUES('plain');"));
  ASSERT_EQ(::mkfifo((path + "-wal").c_str(), 0600), 0);
  EXPECT_NE(sqliteText(native(path), kSqliteTextPosixLimit).find("v: plain"), std::string::npos);
  fs::remove(path + "-wal");
  fs::create_directory(path + "-wal");
  EXPECT_NE(sqliteText(native(path), kSqliteTextPosixLimit).find("v: plain"), std::string::npos);
}

// What the open seam swaps in for the checked file.
enum class Swap { kFifo, kFolder, kLinkToDatabase };
std::string g_swapPath;
std::string g_swapTarget;
Swap g_swap = Swap::kFifo;

void swapAfterCheck(const NativeString& path) {
  if (path != g_swapPath) return;
  fs::remove(path);
  switch (g_swap) {
    case Swap::kFifo:
      ::mkfifo(path.c_str(), 0600);
      break;
    case Swap::kFolder:
      fs::create_directory(path);
      break;
    case Swap::kLinkToDatabase:
      fs::create_symlink(g_swapTarget, path);
      break;
  }
}

TEST(SqliteText, AFileSwappedAfterItsCheckIsNeverOpenedAsIt) {
  struct Case {
    const char* name;
    Swap swap;
  };
  const Case cases[] = {{"FIFO", Swap::kFifo}, {"folder", Swap::kFolder}, {"link", Swap::kLinkToDatabase}};
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_TRUE(makeSqlite(dir / "checked.db", "CREATE TABLE t(v); INSERT INTO t VALUES('checked');"));
    ASSERT_TRUE(makeSqlite(dir / "other.db", "CREATE TABLE t(v); INSERT INTO t VALUES('other');"));
    g_swapPath = dir / "checked.db";
    g_swapTarget = dir / "other.db";
    g_swap = c.swap;
    ScopedSeam seam(fileReadSeam(), {swapAfterCheck});
    auto reading = std::async(std::launch::async, [&] { return sqliteText(native(g_swapPath), kSqliteTextPosixLimit); });
    // A hang guard, not a timing goal: a reader blocked on the FIFO is set
    // free by a writer, and the case fails.
    if (reading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      const int fd = ::open(g_swapPath.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
      ADD_FAILURE() << c.name << ": blocked";
    }
    const std::string text = reading.get();
    EXPECT_EQ(text, "") << c.name;
  }
}

}  // namespace
