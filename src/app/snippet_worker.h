#pragma once

// The snippets' thread: reads the stored text of the hits found by their
// text and makes each one's line of context (makeSnippet), off the UI
// thread, on a read-only connection of its own. The newest request wins:
// asking again drops what an earlier request has not done yet, and its
// snippets are never handed back. Each snippet is handed back as soon as it
// is made, in the order asked for (the list's order: the rows on screen
// first).
//
// Thread use: every member function is for the UI thread; the thread
// touches only the members guarded by `mutex_` and its own connection.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/sqlite_handles.h"
#include "index/database.h"
#include "index/snippet.h"

struct sqlite3;

class SnippetWorker {
 public:
  SnippetWorker() = default;
  ~SnippetWorker();  // stop()
  SnippetWorker(const SnippetWorker&) = delete;
  SnippetWorker& operator=(const SnippetWorker&) = delete;

  // Opens a connection of its own to `db` (which must be open) and starts
  // the thread, after stopping a running one. False, with no thread, when
  // the connection cannot be opened.
  bool start(const Database& db);
  // Drops the work asked for, waits for the thread to end and closes the
  // connection. Safe at any time, also twice.
  void stop();
  bool started() const { return thread_.joinable(); }

  // Asks for the snippets of the files `ids`, in that order, for the text
  // words of `query`. Returns its generation (increasing).
  uint64_t request(const std::string& query, std::vector<int64_t> ids);
  // Drops the work asked for.
  void cancel();
  // Appends the snippets made for the newest request since the last call
  // to `out`, each with its file's id. False when there were none.
  bool take(std::vector<std::pair<int64_t, Snippet>>& out);
  // True while the newest request has work left.
  bool busy() const;
  // Blocks until busy() is false. For tests and scripted runs.
  void waitUntilIdle() const;

 private:
  void run();

  SqliteConnection connection_;  // the thread's while it runs
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Guarded by mutex_:
  bool quit_ = false;
  uint64_t newest_ = 0;
  bool pending_ = false;  // the newest request waits for the thread
  std::string query_;
  std::vector<int64_t> ids_;
  bool running_ = false;  // the thread works on a request
  uint64_t runningGeneration_ = 0;
  std::vector<std::pair<int64_t, Snippet>> done_;  // of newest_, not yet taken
};
