#pragma once

// The search thread: runs the searches of the search box one at a time on a
// read-only connection of its own, so a slow query never stops the window
// from drawing. The newest query wins: asking for a query stops a search
// that is running for an older one, and queries asked for in between are
// skipped. Only the newest query's finished result is ever handed back.
//
// Thread use: every member function is for the UI thread; the thread of the
// worker touches only the members guarded by `mutex_` and the connection.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "index/database.h"
#include "index/search_hit.h"

struct sqlite3;

// A finished search: `hits` are all of the query's results up to the limit.
struct SearchResult {
  uint64_t generation = 0;  // the request it answers (SearchWorker::request)
  std::string query;
  std::vector<SearchHit> hits;
};

class SearchWorker {
 public:
  SearchWorker() = default;
  ~SearchWorker();  // stop()
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  // Opens a connection of its own to `db` (which must be open) and starts
  // the thread, after stopping a running one. False, with no thread, when
  // the connection cannot be opened.
  bool start(const Database& db, int limit);
  // Stops a running search, waits for the thread to end and closes the
  // connection; a pending request and an unclaimed result are dropped.
  // Returns only when no search touches the database any more. Safe at any
  // time, also twice.
  void stop();
  bool started() const { return thread_.joinable(); }

  // Asks for a search of `query`; returns its generation (increasing). A
  // search of an older request that is running is stopped and its result
  // dropped; an older request not yet begun is replaced.
  uint64_t request(const std::string& query);
  // Drops the pending request and stops the running search, without a new
  // one (the box was emptied).
  void cancel();
  // Moves the newest request's finished result into `result` once; false
  // when there is none (yet).
  bool takeResult(SearchResult& result);
  // True while a request has neither been answered nor cancelled.
  bool busy() const;
  // Blocks until busy() is false (or the thread is gone). For tests and
  // scripted runs.
  void waitUntilIdle() const;
  // True while the thread is inside a search (of any request).
  bool searching() const;
  // Searches stopped before their end because a newer request, a cancel or
  // stop came: for tests and diagnostics.
  uint64_t stoppedSearches() const;

 private:
  void run();
  static int stopCheck(void* self);

  sqlite3* connection_ = nullptr;  // the worker thread's while it runs
  int limit_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  // Guarded by mutex_:
  bool pending_ = false;        // newest_ waits for the thread
  std::string pendingQuery_;
  bool running_ = false;        // the thread is inside a search
  bool haveResult_ = false;
  SearchResult result_;
  uint64_t stopped_ = 0;
  // Written under mutex_, also read by stopCheck without it: whether the
  // thread should end, the generation of the newest request (or cancel), and
  // the generation the running search answers.
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> newest_{0};
  std::atomic<uint64_t> runningGeneration_{0};
};
