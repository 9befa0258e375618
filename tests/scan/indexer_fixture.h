#pragma once

// The fixture of the Indexer's tests: an index, a tree to scan, and text
// trees of many files.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "scan/indexer.h"
#include "scan/scan_fixtures.h"
#include "support/test_files.h"

namespace scan_test {

// Generous bound for "promptly": never reached unless a stage ignores the cancel.
inline constexpr auto kPrompt = std::chrono::seconds(10);
// How long a test waits for a condition that must come.
inline constexpr auto kPatience = std::chrono::seconds(120);

template <typename Condition>
bool waitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline std::string numbered(const char* prefix, int i) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s%05d", prefix, i);
  return buffer;
}

// `count` small text files in folders of 100, each with the word "common"
// and a word of its own.
inline void writeTextTree(const std::string& root, int count) {
  for (int i = 0; i < count; ++i) {
    writeFile(root + "/" + numbered("f", i / 100) + "/" + numbered("nm", i) + ".txt",
              "common " + numbered("cw", i) + "\n");
  }
}

class IndexerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(db.open(native(data / "index.sqlite"))); }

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

}  // namespace scan_test
