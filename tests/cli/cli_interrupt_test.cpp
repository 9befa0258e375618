// Ctrl-C during a scan of a large tree.
#include <sqlite3.h>

#include <csignal>
#include <thread>

#include "cli/cli_fixture.h"

namespace {

class CliInterrupt : public CliTest {};

// Large enough that the scan is far from done when the first batch of 1000
// files is committed, even on a fast machine.
constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 300;

int countOf(const CliResult& r) { return r.exitCode == 0 ? std::stoi(r.out) : -1; }

// The rows the scan has committed, read in this process: quick enough to
// poll while the scan runs (a scan writes names well ahead of their text).
int committedRows(const std::string& db) {
  sqlite3* connection = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(connection, 100);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(connection, "SELECT count(*) FROM files", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      rows = sqlite3_column_int(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(connection);
  return rows;
}

TEST_F(CliInterrupt, SigintCancelsCleanlyAndKeepsWhatWasCommitted) {
  const std::string root = dir_ / "big";
  const std::string filler(2000, 'w');
  for (int d = 0; d < kFolders; ++d) {
    for (int f = 0; f < kFilesPerFolder; ++f) {
      writeFile(root + "/d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt",
                "commonword unique" + std::to_string(d * kFilesPerFolder + f) + " " + filler + "\n");
    }
  }
  const std::string db = dir_ / "big.sqlite";
  CliProcess scan;
  ASSERT_TRUE(scan.start({cliPath(), "scan", root, "--db", db}, env_, ""));

  // Wait for the first committed batch, then press Ctrl-C.
  int committed = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (committed < 1000 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (std::filesystem::exists(db)) committed = committedRows(db);
  }
  ASSERT_GE(committed, 1000);
  const auto signalled = std::chrono::steady_clock::now();
  scan.signal(SIGINT);
  const CliResult r = scan.wait(std::chrono::seconds(60));
  const auto stopTime = std::chrono::steady_clock::now() - signalled;

  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.exitCode, 130) << r.err;
  EXPECT_FALSE(r.killedBySignal) << "the tool ends on its own, cleanly";
  EXPECT_LT(stopTime, std::chrono::seconds(10)) << "stops promptly";
  EXPECT_TRUE(r.err.starts_with("Cancelled  ")) << r.err;
  EXPECT_EQ(r.err.find("Done"), std::string::npos);

  // What was committed stays, and is searchable.
  const int kept = countOf(run({"count", "--db", db}));
  RecordProperty("committed_before_signal", committed);
  RecordProperty("kept", kept);
  EXPECT_GE(kept, committed);
  EXPECT_LT(kept, kFolders * kFilesPerFolder) << "the scan ended before the signal; the test proved nothing";
  const CliResult found = run({"search", "commonword", "--db", db, "--limit", "0", "-0"});
  EXPECT_EQ(found.exitCode, 0);
  EXPECT_EQ(static_cast<int>(std::count(found.out.begin(), found.out.end(), '\0')), kept);

  // The interrupted index is sound: a new scan completes it.
  const CliResult again = run({"scan", root, "--db", db, "--no-content"});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(countOf(run({"count", "--db", db})), kFolders * kFilesPerFolder);
}

}  // namespace
