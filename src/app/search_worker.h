#pragma once

// The search threads: they answer the search box off the UI thread, so a
// slow query never stops the window from drawing, and the newest query
// wins: asking for a query stops a search that is running for an older one,
// and queries asked for in between are skipped. Only the newest query's
// results are ever handed back.
//
// Three threads, each with a read-only connection of its own:
//  - the name thread answers every query first from the in-memory name
//    index (names and paths, milliseconds whatever the index's size),
//    keeping it in step with every commit of any writer; until the index is
//    ready it asks FTS5, as before;
//  - the loader makes that index when the worker starts: from its stored
//    copy, else from `files`, and hands it to the name thread;
//  - the text thread searches the files' text with FTS5 where the index
//    holds text, and then hands back the complete list: at most one more
//    answer per query. A short word's text is searched only once the box
//    has been still for a moment (FTS5 has no index of one-letter prefixes).
//
// Thread use: every member function is for the UI thread; the threads touch
// only the members guarded by `mutex_`, the atomics, and their own
// connection and state.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/sqlite_handles.h"
#include "index/database.h"
#include "index/search_engine.h"
#include "index/search_hit.h"

struct sqlite3;
struct SyncedNameIndex;
class FtsTokenizer;

// One answer to a request.
struct SearchResult {
  uint64_t generation = 0;  // the request it answers (SearchWorker::request)
  std::string query;
  std::vector<SearchHit> hits;
  uint64_t matches = 0;       // every matching file, when matchesKnown
  bool matchesKnown = false;
  // False for the names-and-paths answer that comes first where the index
  // holds text: the complete one follows.
  bool complete = true;
};

class SearchWorker {
 public:
  // A word of fewer letters has its text searched only after the query has
  // stood this long.
  static constexpr size_t kShortWordLetters = 3;
  static constexpr int kShortWordWaitMs = 400;
  // How often an idle name thread looks for commits to follow.
  static constexpr int kFollowIntervalMs = 1000;
  // How long the loader waits for another writer before it gives up storing
  // a name index it had to build.
  static constexpr int kStoreWaitMs = 200;

  SearchWorker();
  ~SearchWorker();  // stop()
  SearchWorker(const SearchWorker&) = delete;
  SearchWorker& operator=(const SearchWorker&) = delete;

  // Opens connections of its own to `db` (which must be open) and starts the
  // threads, after stopping running ones. False, with no thread, when the
  // connections cannot be opened.
  bool start(const Database& db, int limit);
  // Stops every search, waits for the threads to end and closes the
  // connections; a pending request, an unclaimed result and the name index
  // are dropped. Returns only when nothing touches the database any more.
  // Safe at any time, also twice.
  void stop();
  bool started() const { return nameThread_.joinable(); }

  // Asks for a search of `query`; returns its generation (increasing). A
  // search of an older request that is running is stopped and its result
  // dropped; an older request not yet begun is replaced.
  uint64_t request(const std::string& query, const SearchOptions& options);
  uint64_t request(const std::string& query);
  // Drops the pending request and stops the running search, without a new
  // one (the box was emptied).
  void cancel();
  // Moves the newest request's latest answer into `result` once; false when
  // there is none (yet).
  bool takeResult(SearchResult& result);
  // True while the newest request has not had its complete answer and has
  // not been cancelled.
  bool busy() const;
  // Blocks until busy() is false (or the threads are gone). For tests and
  // scripted runs.
  void waitUntilIdle() const;
  // True while a thread is inside a search (of any request).
  bool searching() const;
  // True while the text thread is inside a search of the content, the part
  // that a newer request can stop (the names' part in memory runs to its
  // end): for tests and diagnostics.
  bool searchingText() const;
  // Searches stopped before their end because a newer request, a cancel or
  // stop came: for tests and diagnostics.
  uint64_t stoppedSearches() const;
  // True once the in-memory name index answers. Blocks in the waiting form
  // (tests and benchmarks) until then or until the worker stops.
  bool namesReady() const;
  bool waitUntilNamesReady() const;

 private:
  struct TextJob {
    uint64_t generation = 0;
    std::string query;
    SearchOptions options;
    SearchAnswer first;
  };
  // What the progress handler of one connection looks at.
  struct StopContext {
    const SearchWorker* worker = nullptr;
    std::atomic<uint64_t> running{0};  // the generation being answered
  };

  void runNames();
  void runLoader();
  void runText();
  void answerByNames(uint64_t generation, const std::string& query, const SearchOptions& options);
  void follow();
  // Hands `answer` to the UI thread if `generation` is still the newest.
  // REQUIRES: mutex_ held.
  void postLocked(uint64_t generation, const std::string& query, SearchAnswer&& answer, bool complete);
  bool newest(uint64_t generation) const { return !quit_ && generation == newest_; }
  static int stopCheck(void* context);

  int limit_ = 0;
  std::string databasePath_;
  // Each the property of one thread while it runs.
  SqliteConnection nameConnection_;
  SqliteConnection loaderConnection_;
  SqliteConnection textConnection_;
  StopContext nameStop_, textStop_;
  std::unique_ptr<SyncedNameIndex> names_;  // the name thread's
  FtsTokenizer* nameTokenizer_ = nullptr;   // the name thread's, while it runs
  int64_t dataVersion_ = -1;                // the name thread's: of the last catch-up
  std::thread nameThread_, loaderThread_, textThread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;  // threads wait on it; the UI thread too (waitUntilIdle)
  // Guarded by mutex_:
  bool pending_ = false;  // newest_ waits for the name thread
  std::string pendingQuery_;
  SearchOptions pendingOptions_;
  bool textPending_ = false;
  TextJob textJob_;
  bool haveResult_ = false;
  SearchResult result_;
  bool answered_ = true;  // the newest request has had its complete answer (or none is wanted)
  std::unique_ptr<SyncedNameIndex> loaded_;  // handed from the loader to the name thread
  bool namesReady_ = false;   // the name thread holds a name index
  bool reloadWanted_ = false;  // the loader is asked to make one
  bool loaderBusy_ = false;
  int busyThreads_ = 0;
  bool searchingText_ = false;  // the text thread is inside a search
  uint64_t stopped_ = 0;
  // Written under mutex_, also read by stopCheck without it.
  std::atomic<bool> quit_{false};
  std::atomic<uint64_t> newest_{0};
};
