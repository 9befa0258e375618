#include "scan/indexer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "platform/env.h"
#include "scan/scan_fixtures.h"
#include "scan/scan_pipeline.h"
#include "support/test_files.h"

namespace {

namespace fs = std::filesystem;
using scan_test::CommitWatch;
using scan_test::optionsFor;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Generous bound for "promptly": never reached unless a stage ignores the cancel.
constexpr auto kPrompt = std::chrono::seconds(10);
// How long a test waits for a condition that must come.
constexpr auto kPatience = std::chrono::seconds(120);

template <typename Condition>
bool waitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string numbered(const char* prefix, int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%05d", prefix, i);
  return buffer;
}

// `count` small text files in folders of 100, each with the word "common"
// and a word of its own.
void writeTextTree(const std::string& root, int count) {
  for (int i = 0; i < count; ++i) {
    writeFile(root + "/" + numbered("f", i / 100) + "/" + numbered("nm", i) + ".txt",
              "common " + numbered("cw", i) + "\n");
  }
}

class IndexerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(data / "index.sqlite")); }

  void scan(const std::string& root) {
    indexer.start(optionsFor(root));
    indexer.join();
  }

  std::vector<std::string> find(const std::string& query) {
    std::vector<std::string> out;
    for (const SearchHit& hit : db.search(query, -1)) out.push_back(hit.path);
    return out;
  }

  void expectFinished() {
    EXPECT_FALSE(state.running.load());
    EXPECT_GT(state.finishedAt.load(), 0);
    EXPECT_GE(state.finishedAt.load(), state.startedAt.load());
  }

  TempDir data;
  TempDir tree;
  Database db;
  ScanState state;
  Indexer indexer{db, state};  // last, so it is destroyed first
};

TEST_F(IndexerTest, IsIdleBeforeTheFirstScan) {
  EXPECT_FALSE(state.running.load());
  EXPECT_EQ(state.finishedAt.load(), 0);
  EXPECT_EQ(state.scanned.load(), 0);
  EXPECT_EQ(state.indexed.load(), 0);
  EXPECT_EQ(state.copyMessage(), "");
}

TEST_F(IndexerTest, ACancelWithoutAScanOnlySetsTheFlagUntilTheNextStart) {
  indexer.cancel();
  EXPECT_TRUE(state.cancelRequested.load());
  EXPECT_FALSE(state.running.load());
  EXPECT_EQ(state.finishedAt.load(), 0);
  writeFile(tree / "a.txt", "x");
  scan(tree.path());
  EXPECT_FALSE(state.cancelRequested.load());
  EXPECT_EQ(state.indexed.load(), 1);
}

TEST_F(IndexerTest, AnEmptyRootCommitsOneEmptyTransaction) {
  CommitWatch commits(db, state);
  scan(tree.path());
  expectFinished();
  EXPECT_EQ(state.scanned.load(), 0);
  EXPECT_EQ(state.indexed.load(), 0);
  // The scan's one transaction, then the index's first stored name index.
  EXPECT_THAT(commits.indexedAtCommits(), ElementsAre(0, 0));
  EXPECT_EQ(state.copyMessage(), tree.path());
}

TEST_F(IndexerTest, RootsThatCannotBeListedFinishWithNothing) {
  writeFile(tree / "file.txt", "x");
  for (const std::string& root : {tree / "missing", tree / "file.txt", std::string()}) {
    scan(root);
    expectFinished();
    EXPECT_EQ(state.scanned.load(), 0) << root;
    EXPECT_EQ(db.countFiles(), 0) << root;
  }
}

TEST_F(IndexerTest, CommitsEveryThousandRecords) {
  writeTextTree(tree.path(), 2500);
  CommitWatch commits(db, state);
  scan(tree.path());
  expectFinished();
  EXPECT_EQ(state.scanned.load(), 2500);
  EXPECT_EQ(state.indexed.load(), 2500);
  // Then the full-text rows of the new files' text, all in one transaction,
  // the stored name index, and the index on names this first scan leaves.
  EXPECT_THAT(commits.indexedAtCommits(), ElementsAre(1000, 2000, 2500, 2500, 2500, 2500));
  EXPECT_EQ(db.countFiles(), 2500);
}

// The default options ask for the NTFS enumeration first; where there is
// none, the walk does the work.
TEST_F(IndexerTest, WithTheDefaultOptionsTheWalkTakesOverFromTheNtfsEnumeration) {
  writeFile(tree / "sub/readme.txt", "walked");
  ScanOptions options;
  options.root = tree.path();
  ASSERT_TRUE(options.useUsn);
  indexer.start(options);
  indexer.join();
  expectFinished();
  EXPECT_EQ(state.indexed.load(), 1);
  EXPECT_THAT(find("walked"), ElementsAre(tree / "sub/readme.txt"));
}

TEST_F(IndexerTest, WithContentReadingOffOnlyNamesAndPathsAreFound) {
  writeFile(tree / "reports/summary.txt", "quarterly figures");
  ScanOptions options = optionsFor(tree.path());
  options.extractContent = false;
  indexer.start(options);
  indexer.join();
  EXPECT_THAT(find("summary"), ElementsAre(tree / "reports/summary.txt"));
  EXPECT_THAT(find("reports"), ElementsAre(tree / "reports/summary.txt"));
  EXPECT_THAT(find("quarterly"), IsEmpty());
}

TEST_F(IndexerTest, ACancelRightAfterStartStillFinishes) {
  writeTextTree(tree.path(), 300);
  indexer.start(optionsFor(tree.path()));
  indexer.cancel();
  indexer.join();
  expectFinished();
  EXPECT_LE(state.indexed.load(), state.scanned.load());
  EXPECT_EQ(db.countFiles(), state.indexed.load());
}

TEST_F(IndexerTest, TwoScansInARowCountOnlyTheirOwnFiles) {
  writeTextTree(tree / "one", 5);
  writeTextTree(tree / "two", 3);
  scan(tree / "one");
  EXPECT_EQ(state.indexed.load(), 5);
  scan(tree / "two");
  expectFinished();
  EXPECT_EQ(state.scanned.load(), 3);
  EXPECT_EQ(state.indexed.load(), 3);
  EXPECT_EQ(db.countFiles(), 8);
  scan(tree / "two");  // a rescan updates the rows in place
  EXPECT_EQ(state.indexed.load(), 3);
  EXPECT_EQ(db.countFiles(), 8);
}

// start() during a scan waits for it to end by itself; it does not cancel
// it, and it resets the state only afterwards.
TEST_F(IndexerTest, StartWaitsForARunningScanWithoutCancellingIt) {
  writeTextTree(tree / "one", 5);
  writeTextTree(tree / "two", 3);
  CommitWatch commits(db, state, /*holdAt=*/1);  // the first scan's only commit
  indexer.start(optionsFor(tree / "one"));
  ASSERT_TRUE(commits.waitUntilHeld());

  std::atomic<bool> secondStarted{false};
  std::thread second([&] {
    indexer.start(optionsFor(tree / "two"));
    secondStarted = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(secondStarted.load());
  EXPECT_TRUE(state.running.load());
  EXPECT_FALSE(state.cancelRequested.load());
  EXPECT_EQ(state.indexed.load(), 5);

  commits.release();
  second.join();
  indexer.join();
  expectFinished();
  EXPECT_EQ(state.indexed.load(), 3);
  EXPECT_EQ(db.countFiles(), 8);  // the first scan was not cut short
}

TEST_F(IndexerTest, DestroyingTheIndexerMidScanEndsEveryThreadFirst) {
  writeTextTree(tree.path(), 3000);
  auto doomed = std::make_unique<Indexer>(db, state);
  doomed->start(optionsFor(tree.path()));
  ASSERT_TRUE(waitFor([&] { return state.scanned.load() > 0; }));
  const auto started = std::chrono::steady_clock::now();
  doomed.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, kPrompt);
  expectFinished();  // run() ended before the destructor returned
  EXPECT_TRUE(state.cancelRequested.load());
  EXPECT_EQ(db.countFiles(), state.indexed.load());
}

// Names that are not UTF-8 are stored as the system's bytes and found by them.
TEST_F(IndexerTest, FindsFilesWhoseNamesAreNotUtf8ByTheirOwnBytes) {
  const std::string folder = tree / "men\xfa";
  writeFile(folder + "/caf\xe9 carte.txt", "croissant");
  scan(tree.path());
  const std::string path = folder + "/caf\xe9 carte.txt";
  EXPECT_THAT(find("carte"), ElementsAre(path));
  EXPECT_THAT(find("croissant"), ElementsAre(path));
  EXPECT_THAT(find("caf\xe9"), ElementsAre(path));
  const std::vector<SearchHit> hits = db.search("croissant", 10);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].name, "caf\xe9 carte.txt");
  EXPECT_EQ(hits[0].kind, "text");
}

// A tree of every kind of file; each is found by a word of its name, a word
// of its folder's path and, for text, a word of its content.
TEST_F(IndexerTest, FindsEveryFileOfAMixedTreeByNamePathAndContent) {
  struct Kind {
    const char* ext;
    const char* label;
    bool text;
  };
  const Kind kinds[] = {
      {".txt", "text", true},      {".md", "text", true},         {".csv", "spreadsheet", true},
      {".json", "source", true},   {".py", "source", true},       {".html", "source", true},
      {".log", "text", true},      {".ini", "text", true},        {".eml", "email", true},
      {".log1", "other", true},    {".png", "image", false},      {".mp3", "audio", false},
      {".zip", "archive", false},  {".pdf", "pdf", false},        {".docx", "document", false},
      {".db", "database", false},  {"", "other", false},          {".exe", "other", false},
  };
  constexpr int kFiles = 1800;
  constexpr int kPerFolder = 60;
  struct Made {
    std::string path;
    std::string nameWord;
    std::string pathWord;
    std::string contentWord;  // "" for files without text
    const char* label;
  };
  std::vector<Made> made;
  for (int i = 0; i < kFiles; ++i) {
    const Kind& kind = kinds[i % std::size(kinds)];
    Made m;
    m.nameWord = numbered("nm", i);
    m.pathWord = numbered("pw", i / kPerFolder);
    m.path = tree / ("Area " + m.pathWord + "/" + m.nameWord + kind.ext);
    m.label = kind.label;
    if (kind.text) {
      m.contentWord = numbered("cw", i);
      writeFile(m.path, "Subject: " + m.contentWord + " and some common words\n");
    } else {
      writeFile(m.path, std::string("\x89\0\0\0binary", 10) + numbered("bw", i));
    }
    made.push_back(m);
  }
  // Never indexed: skipped folders, links, special files.
  writeFile(tree / "node_modules/nmskip.txt", "skipped");
  writeFile(tree / "Area pw00000/.git/nmgit.txt", "skipped");
  fs::create_directory_symlink(tree.path(), tree / "Area pw00001/loop");
  fs::create_symlink(made[0].path, tree / "nmlink.txt");
  scan_test::makeFifo(tree / "nmfifo.txt");

  scan(tree.path());
  expectFinished();
  EXPECT_EQ(state.scanned.load(), kFiles);
  EXPECT_EQ(state.indexed.load(), kFiles);
  EXPECT_EQ(db.countFiles(), kFiles);

  for (const Made& m : made) {
    const std::vector<SearchHit> byName = db.search(m.nameWord, -1);
    ASSERT_EQ(byName.size(), 1u) << m.path;
    EXPECT_EQ(byName[0].path, m.path);
    EXPECT_EQ(byName[0].kind, m.label) << m.path;
    if (!m.contentWord.empty()) {
      EXPECT_THAT(find(m.contentWord), ElementsAre(m.path));
    }
  }
  for (int folder = 0; folder < kFiles / kPerFolder; ++folder) {
    const std::vector<std::string> hits = find(numbered("pw", folder));
    EXPECT_EQ(hits.size(), static_cast<size_t>(kPerFolder)) << folder;
    for (int i = folder * kPerFolder; i < (folder + 1) * kPerFolder; ++i) EXPECT_THAT(hits, Contains(made[i].path));
  }
  for (const char* absent : {"nmskip", "nmgit", "nmlink", "nmfifo", "bw00010"}) EXPECT_THAT(find(absent), IsEmpty());
}

// The writer is held inside its first commit, so the record queue, the
// workers and then the candidate queue fill up and the walk waits in push.
// A cancel then ends every stage promptly, and what the writer committed
// stays searchable.
TEST_F(IndexerTest, ACancelWithFullQueuesEndsPromptlyAndKeepsWhatWasCommitted) {
  const int64_t workers = workerCountFor(processorCount());
  const int64_t filled = kRecordsPerTransaction + 2 * static_cast<int64_t>(kScanQueueCapacity) + workers;
  const int kFiles = static_cast<int>(filled) + 500;
  writeTextTree(tree.path(), kFiles);

  CommitWatch commits(db, state, /*holdAt=*/1);
  indexer.start(optionsFor(tree.path()));
  ASSERT_TRUE(commits.waitUntilHeld());
  ASSERT_TRUE(waitFor([&] { return state.scanned.load() >= filled; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the walk now waits in push
  EXPECT_EQ(state.scanned.load(), filled);

  const auto cancelled = std::chrono::steady_clock::now();
  indexer.cancel();
  commits.release();
  indexer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, kPrompt);

  expectFinished();
  EXPECT_EQ(state.indexed.load(), kRecordsPerTransaction);
  EXPECT_EQ(db.countFiles(), kRecordsPerTransaction);
  EXPECT_EQ(find("common").size(), static_cast<size_t>(kRecordsPerTransaction));
  // The held transaction, what the writer held at the cancel (nothing
  // more), and the full-text rows of the text of the files committed.
  EXPECT_THAT(commits.indexedAtCommits(),
              ElementsAre(kRecordsPerTransaction, kRecordsPerTransaction, kRecordsPerTransaction));
}

// Wherever a cancel lands, the index afterwards holds exactly what the
// writer counted, all of it searchable.
TEST_F(IndexerTest, ACancelAtAnyPointLeavesEveryStoredRecordSearchable) {
  constexpr int kFiles = 4000;
  writeTextTree(tree.path(), kFiles);
  indexer.start(optionsFor(tree.path()));
  ASSERT_TRUE(waitFor([&] { return state.indexed.load() > 0 || !state.running.load(); }));
  const auto cancelled = std::chrono::steady_clock::now();
  indexer.cancel();
  indexer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, kPrompt);
  expectFinished();
  const int64_t indexed = state.indexed.load();
  EXPECT_GT(indexed, 0);
  EXPECT_LE(indexed, state.scanned.load());
  EXPECT_EQ(db.countFiles(), indexed);
  EXPECT_EQ(static_cast<int64_t>(find("common").size()), indexed);
}

}  // namespace
