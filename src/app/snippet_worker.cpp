/*
 * Makes snippets on one background thread, which takes a whole request at a time and hands its
 * snippets back one by one through done_. Each request, cancel or stop raises newest_, and the
 * thread compares its own generation with it after every snippet to learn whether its batch is
 * still wanted.
 */
#include "app/snippet_worker.h"

#include <system_error>

#include "index/fts_tokenizer.h"
#include "index/match_spans.h"

SnippetWorker::~SnippetWorker() { stop(); }

bool SnippetWorker::start(const Database& db) {
  stop();
  connection_ = db.openSearchConnection();
  if (!connection_) return false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // stop() left this true; it must be false before the thread begins, or run() would end at
    // once.
    quit_ = false;
  }
  try {
    thread_ = std::thread(&SnippetWorker::run, this);
  } catch (const std::system_error&) {
    connection_.reset();
    return false;
  }
  return true;
}

void SnippetWorker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    ++newest_;
    pending_ = false;
    ids_.clear();
    done_.clear();
  }
  changed_.notify_all();
  // Joined before the connection closes, because run() reads through it without the lock; the wait
  // can last as long as the snippet in progress.
  if (thread_.joinable()) thread_.join();
  connection_.reset();
}

uint64_t SnippetWorker::request(const std::string& query, std::vector<int64_t> ids) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = ++newest_;
    done_.clear();
    // With no ids or no thread nothing would ever clear pending_, and waitUntilIdle would block
    // for good.
    pending_ = !ids.empty() && thread_.joinable();
    query_ = query;
    ids_ = std::move(ids);
  }
  changed_.notify_all();
  return generation;
}

void SnippetWorker::cancel() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++newest_;
  pending_ = false;
  ids_.clear();
  done_.clear();
  changed_.notify_all();
}

bool SnippetWorker::take(std::vector<std::pair<int64_t, Snippet>>& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (done_.empty()) return false;
  for (auto& item : done_) out.push_back(std::move(item));
  done_.clear();
  return true;
}

bool SnippetWorker::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A thread still finishing an outdated batch does not count as busy.
  return pending_ || (running_ && runningGeneration_ == newest_);
}

void SnippetWorker::waitUntilIdle() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return !pending_ && !(running_ && runningGeneration_ == newest_); });
}

void SnippetWorker::run() {
  FtsTokenizer tokenizer;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) break;
    const uint64_t generation = newest_;
    const std::string query = std::move(query_);
    const std::vector<int64_t> ids = std::move(ids_);
    query_.clear();
    ids_.clear();
    pending_ = false;
    running_ = true;
    runningGeneration_ = generation;
    lock.unlock();

    const QueryMatcher matcher(query, tokenizer);
    StoredSnippets stored(connection_.get());  // one batch: its read ends with it
    for (const int64_t id : ids) {
      // A failed read (a busy file) leaves this snippet out; the row shows
      // none.
      Snippet snippet;
      if (!stored.make(id, matcher, tokenizer, snippet)) snippet = Snippet();
      lock.lock();
      // If request 6 arrives while batch 5 makes its third snippet, that snippet is dropped and
      // the batch ends here.
      const bool current = !quit_ && generation == newest_;
      if (current) done_.emplace_back(id, std::move(snippet));
      lock.unlock();
      if (!current) break;
    }

    lock.lock();
    running_ = false;
    // The lock stays held until the next wait, so a woken waiter goes on only after `stored` is
    // destroyed.
    changed_.notify_all();
  }
}
