// `tarnwick-cli watch`: one scan, then the index follows the tree until
// Ctrl-C or SIGTERM, which end it cleanly with the index intact.
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "cli/cli_fixture.h"

namespace {

namespace fs = std::filesystem;

class CliWatch : public CliTest {
 protected:
  CliWatch() : root_(dir_ / "tree") {
    // Spreads 20 files over d0 to d3, five in each: d2 gets f2, f6, f10, f14 and f18. The counts
    // expected by the tests below rest on these numbers.
    for (int i = 0; i < 20; ++i) writeFile(root_ + "/d" + std::to_string(i % 4) + "/f" + std::to_string(i) + ".txt", "common words");
  }

  // A failed command gives -1, which no expected count equals. std::stoi stops at the line end
  // after the number.
  int count(const std::string& db) {
    const CliResult r = run({"count", "--db", db});
    return r.exitCode == 0 ? std::stoi(r.out) : -1;
  }
  // Waits (a hang guard, never a measure) until searching `word` finds
  // exactly `expected` files.
  bool findsEventually(const std::string& db, const std::string& word, int expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      // With -0 each path ends in a zero byte, so counting those counts files whatever characters
      // their names hold. A search that fails, perhaps because the index is not there yet, counts
      // as none and is tried again; expect 0 only when the index is known to be filled.
      const CliResult r = run({"search", word, "--db", db, "--limit", "0", "-0"});
      if (static_cast<int>(std::count(r.out.begin(), r.out.end(), '\0')) == expected) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // Gives "ok" for a sound database and the joined messages otherwise. A file that cannot be
  // opened gives an empty string, and opening it read-only keeps the check from creating one.
  static std::string integrity(const std::string& db) {
    sqlite3* handle = nullptr;
    std::string result;
    if (sqlite3_open_v2(db.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_exec(
          handle, "PRAGMA integrity_check",
          [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0] ? values[0] : "";
            return 0;
          },
          &result, nullptr);
    }
    // Needed after a failed open too, since SQLite usually hands out a handle even then; closing a
    // null one does nothing.
    sqlite3_close(handle);
    return result;
  }

  const std::string root_;
};

TEST_F(CliWatch, FollowsTheTreeAndEndsCleanlyOnCtrlC) {
  const std::string db = dir_ / "watched.sqlite";
  CliProcess watch;
  // Started in the background, because watch does not return until it gets a signal.
  ASSERT_TRUE(watch.start({cliPath(), "watch", root_, "--db", db}, env_, ""));
  // The tree may change only after this wait. A file added earlier could be picked up by the first
  // scan, which would prove nothing about watching and spoil the "20 scanned" below.
  ASSERT_TRUE(findsEventually(db, "common", 20)) << "the first scan";

  writeFile(root_ + "/d1/later.txt", "subsequent words");
  ASSERT_TRUE(findsEventually(db, "subsequent", 1));
  fs::rename(root_ + "/d2", root_ + "/renamed");
  // One rename of a folder must give all five files in it their new path; none of them was touched
  // itself.
  ASSERT_TRUE(findsEventually(db, "renamed", 5));
  fs::remove(root_ + "/d0/f0.txt");
  ASSERT_TRUE(findsEventually(db, "common", 19));

  watch.signal(SIGINT);
  const CliResult r = watch.wait(std::chrono::seconds(60));
  EXPECT_FALSE(r.timedOut);
  EXPECT_FALSE(r.killedBySignal) << "it ends on its own";
  EXPECT_EQ(r.exitCode, 130) << r.err;
  // This summary belongs to the first scan, so it says 20 even though files came and went later.
  EXPECT_NE(r.err.find("Done  20 scanned"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Watching " + root_ + " (Ctrl-C to stop)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Stopped  "), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");

  EXPECT_EQ(integrity(db), "ok");
  // 20 files, one added and one removed; the rename changes no count.
  EXPECT_EQ(count(db), 20);
  EXPECT_EQ(run({"search", "subsequent", "--db", db}).out, root_ + "/d1/later.txt\n");
}

TEST_F(CliWatch, SigtermEndsItWith143) {
  const std::string db = dir_ / "watched.sqlite";
  CliProcess watch;
  ASSERT_TRUE(watch.start({cliPath(), "watch", root_, "--db", db, "--no-content"}, env_, ""));
  // Without stored text only names can be found, so the wait is for a name. "f7" fits one file, as
  // "f17" does not contain it.
  ASSERT_TRUE(findsEventually(db, "f7", 1));
  writeFile(root_ + "/extra.txt", "extra");
  ASSERT_TRUE(findsEventually(db, "extra", 1));
  watch.signal(SIGTERM);
  const CliResult r = watch.wait(std::chrono::seconds(60));
  // 143 is 128 plus 15, the number of SIGTERM.
  EXPECT_EQ(r.exitCode, 143) << r.err;
  EXPECT_FALSE(r.killedBySignal);
  EXPECT_EQ(integrity(db), "ok");
  EXPECT_EQ(count(db), 21);
  // The count of 21 just above shows the index is filled, so finding none here is not due to a
  // failed search.
  EXPECT_TRUE(findsEventually(db, "common", 0)) << "--no-content: no text was stored";
}

TEST_F(CliWatch, TheDesktopProgramsIndexRemembersTheWatchedRoot) {
  CliProcess watch;
  // No --db is given, so the watch works on the default index in the data folder.
  ASSERT_TRUE(watch.start({cliPath(), "watch", root_}, env_, ""));
  ASSERT_TRUE(findsEventually(env_.indexPath(), "common", 20));
  watch.signal(SIGINT);
  EXPECT_EQ(watch.wait(std::chrono::seconds(60)).exitCode, 130);
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open_v2(env_.indexPath().c_str(), &handle, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT path, skip_system, extract_content FROM tw_roots", -1, &stmt, nullptr),
            SQLITE_OK);
  // Exactly one row is expected: the watched root, with both settings on because neither --no-skip
  // nor --no-content was given. The second step must report the end of the rows.
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))), root_);
  EXPECT_EQ(sqlite3_column_int(stmt, 1), 1);
  EXPECT_EQ(sqlite3_column_int(stmt, 2), 1);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
}

TEST_F(CliWatch, UsageAndMissingFolders) {
  const CliResult help = run({"watch", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: tarnwick-cli watch ROOT")) << help.out;
  EXPECT_NE(help.out.find("Ctrl-C"), std::string::npos);
  EXPECT_NE(help.out.find("fs.inotify.max_user_watches"), std::string::npos);
  EXPECT_NE(run({"--help"}).out.find("watch ROOT"), std::string::npos);

  // Every row must fail before watching starts, since a valid root would keep run waiting. The
  // last row is correct usage with a missing folder, hence 5 and not 64.
  const struct {
    std::vector<std::string> args;
    int exitCode;
    const char* mentions;
  } cases[] = {
      {{"watch"}, 64, "missing the folder"},
      {{"watch", "a", "b"}, 64, "unexpected argument 'b'"},
      {{"watch", "a", "--cloud"}, 64, "--cloud"},
      {{"watch", "a", "--db="}, 64, "--db needs the path"},
      {{"watch", dir_ / "nowhere"}, 5, "no such folder"},
  };
  for (const auto& c : cases) {
    const CliResult r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.mentions;
    EXPECT_TRUE(isOneErrorLine(r.err)) << r.err;
    EXPECT_NE(r.err.find(c.mentions), std::string::npos) << r.err;
  }
  EXPECT_TRUE(noPlainIndexFiles());
}

}  // namespace
