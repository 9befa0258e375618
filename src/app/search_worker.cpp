#include "app/search_worker.h"

#include <utility>
#include <vector>

SearchWorker::~SearchWorker() { stop(); }

bool SearchWorker::start(const Database& db, int limit) {
  stop();
  connection_ = db.openSearchConnection();
  if (!connection_) return false;
  limit_ = limit;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    pending_ = false;
    running_ = false;
    haveResult_ = false;
    result_ = SearchResult();
  }
  Database::setStopCheck(connection_, &SearchWorker::stopCheck, this);
  thread_ = std::thread(&SearchWorker::run, this);
  return true;
}

void SearchWorker::stop() {
  if (thread_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      pending_ = false;
      haveResult_ = false;
    }
    changed_.notify_all();
    thread_.join();
  }
  if (connection_) {
    Database::setStopCheck(connection_, nullptr, nullptr);
    Database::closeSearchConnection(connection_);
    connection_ = nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  pending_ = false;
  running_ = false;
  haveResult_ = false;
  result_ = SearchResult();
}

uint64_t SearchWorker::request(const std::string& query) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = ++newest_;  // a running older search stops at its next check
    pending_ = true;
    pendingQuery_ = query;
    haveResult_ = false;
  }
  changed_.notify_all();
  return generation;
}

void SearchWorker::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++newest_;
    pending_ = false;
    haveResult_ = false;
  }
  changed_.notify_all();
}

bool SearchWorker::takeResult(SearchResult& result) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!haveResult_ || result_.generation != newest_) return false;
  haveResult_ = false;
  result = std::move(result_);
  result_ = SearchResult();
  return true;
}

bool SearchWorker::busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_ || (running_ && runningGeneration_ == newest_);
}

void SearchWorker::waitUntilIdle() const {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] {
    return quit_ || !thread_.joinable() || (!pending_ && !(running_ && runningGeneration_ == newest_));
  });
}

bool SearchWorker::searching() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

uint64_t SearchWorker::stoppedSearches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

int SearchWorker::stopCheck(void* self) {
  const auto* worker = static_cast<const SearchWorker*>(self);
  return worker->quit_ || worker->runningGeneration_ != worker->newest_ ? 1 : 0;
}

void SearchWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || pending_; });
    if (quit_) break;
    const std::string query = std::move(pendingQuery_);
    const uint64_t generation = newest_;
    pending_ = false;
    running_ = true;
    runningGeneration_ = generation;
    lock.unlock();

    bool completed = false;
    std::vector<SearchHit> hits = Database::searchOn(connection_, query, limit_, &completed);

    lock.lock();
    running_ = false;
    if (!completed && (generation != newest_ || quit_)) ++stopped_;
    if (generation == newest_ && !quit_) {
      // Only the newest request is answered. A search that failed although
      // nobody stopped it (a busy or damaged database) answers with no
      // hits, so the box does not wait for ever.
      result_.generation = generation;
      result_.query = query;
      result_.hits = completed ? std::move(hits) : std::vector<SearchHit>();
      haveResult_ = true;
    }
    changed_.notify_all();
  }
  running_ = false;
  changed_.notify_all();
}
