#include "app/search_worker.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>

#include "common/sqlite_handles.h"
#include "index/fts_tokenizer.h"
#include "index/name_index_sync.h"

namespace {

// The connection's view of the file's version: it changes whenever another
// connection (of any process) commits.
int64_t dataVersion(sqlite3* db) {
  SqliteStatement stmt(db, "PRAGMA data_version");
  if (!stmt.ok() || sqlite3_step(stmt.get()) != SQLITE_ROW) return -1;
  return sqlite3_column_int64(stmt.get(), 0);
}

void closeConnection(SqliteConnection& connection) {
  if (!connection) return;
  Database::setStopCheck(connection.get(), nullptr, nullptr);
  connection.reset();
}

}  // namespace

SearchWorker::SearchWorker() = default;
SearchWorker::~SearchWorker() { stop(); }

bool SearchWorker::start(const Database& db, int limit) {
  stop();
  nameConnection_ = db.openSearchConnection();
  loaderConnection_ = db.openSearchConnection();
  textConnection_ = db.openSearchConnection();
  if (!nameConnection_ || !loaderConnection_ || !textConnection_) {
    closeConnection(nameConnection_);
    closeConnection(loaderConnection_);
    closeConnection(textConnection_);
    return false;
  }
  limit_ = limit;
  databasePath_ = db.filePath();
  names_.reset();
  dataVersion_ = -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = false;
    pending_ = false;
    textPending_ = false;
    haveResult_ = false;
    result_ = SearchResult();
    answered_ = true;
    loaded_.reset();
    namesReady_ = false;
    reloadWanted_ = true;
    loaderBusy_ = true;
    busyThreads_ = 0;
  }
  nameStop_.worker = this;
  textStop_.worker = this;
  Database::setStopCheck(nameConnection_.get(), &SearchWorker::stopCheck, &nameStop_);
  Database::setStopCheck(textConnection_.get(), &SearchWorker::stopCheck, &textStop_);
  nameThread_ = std::thread(&SearchWorker::runNames, this);
  loaderThread_ = std::thread(&SearchWorker::runLoader, this);
  textThread_ = std::thread(&SearchWorker::runText, this);
  return true;
}

void SearchWorker::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
    pending_ = false;
    textPending_ = false;
    haveResult_ = false;
  }
  wake_.notify_all();
  for (std::thread* thread : {&nameThread_, &loaderThread_, &textThread_}) {
    if (thread->joinable()) thread->join();
  }
  closeConnection(nameConnection_);
  closeConnection(loaderConnection_);
  closeConnection(textConnection_);
  names_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  result_ = SearchResult();
  textJob_ = TextJob();
  loaded_.reset();
  namesReady_ = false;
  loaderBusy_ = false;
  answered_ = true;
  busyThreads_ = 0;
}

uint64_t SearchWorker::request(const std::string& query) { return request(query, SearchOptions()); }

uint64_t SearchWorker::request(const std::string& query, const SearchOptions& options) {
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    generation = ++newest_;  // a running older search stops at its next check
    pending_ = true;
    pendingQuery_ = query;
    pendingOptions_ = options;
    pendingOptions_.limit = limit_;
    textPending_ = false;
    haveResult_ = false;
    answered_ = false;
  }
  wake_.notify_all();
  return generation;
}

void SearchWorker::cancel() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++newest_;
    pending_ = false;
    textPending_ = false;
    haveResult_ = false;
    answered_ = true;
  }
  wake_.notify_all();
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
  return !quit_ && (pending_ || !answered_);
}

void SearchWorker::waitUntilIdle() const {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return quit_ || !nameThread_.joinable() || (!pending_ && answered_); });
}

bool SearchWorker::searching() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busyThreads_ > 0;
}

bool SearchWorker::searchingText() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return searchingText_;
}

uint64_t SearchWorker::stoppedSearches() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stopped_;
}

bool SearchWorker::namesReady() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return namesReady_;
}

bool SearchWorker::waitUntilNamesReady() const {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, [this] { return quit_ || namesReady_ || (!loaderBusy_ && !loaded_ && !reloadWanted_); });
  return namesReady_;
}

int SearchWorker::stopCheck(void* context) {
  const auto* stop = static_cast<const StopContext*>(context);
  return stop->worker->quit_ || stop->running != stop->worker->newest_ ? 1 : 0;
}

void SearchWorker::postLocked(uint64_t generation, const std::string& query, SearchAnswer&& answer, bool complete) {
  if (generation != newest_ || quit_) return;
  result_.generation = generation;
  result_.query = query;
  result_.hits = std::move(answer.hits);
  result_.matches = answer.matches;
  result_.matchesKnown = answer.matchesKnown;
  result_.complete = complete;
  haveResult_ = true;
  if (complete) answered_ = true;
}

// ---------------------------------------------------------------- the loader

void SearchWorker::runLoader() {
  FtsTokenizer tokenizer;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || reloadWanted_; });
    if (quit_) break;
    reloadWanted_ = false;
    loaderBusy_ = true;
    lock.unlock();
    // The stored copy brought up to date costs a fraction of a second; a
    // build from `files` some seconds for a million files.
    auto synced = std::make_unique<SyncedNameIndex>();
    bool ok = loadNameSnapshot(loaderConnection_.get(), *synced) &&
              catchUpNameIndex(loaderConnection_.get(), tokenizer, *synced) == CatchUpResult::kCurrent;
    if (!ok && !quit_) {
      ok = buildNameIndex(loaderConnection_.get(), tokenizer, *synced, &quit_);
      // Stored, so that the next start loads it instead of building it
      // again; skipped (no harm) while another writer holds the index.
      if (ok && !quit_) storeNameSnapshot(databasePath_, tokenizer, *synced, kStoreWaitMs);
    }
    lock.lock();
    if (ok && !quit_ && synced->index.usable()) loaded_ = std::move(synced);
    loaderBusy_ = false;
    wake_.notify_all();
  }
}

// ---------------------------------------------------------------- the names

void SearchWorker::runNames() {
  FtsTokenizer tokenizer;
  nameTokenizer_ = &tokenizer;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, std::chrono::milliseconds(kFollowIntervalMs),
                   [this] { return quit_ || pending_ || loaded_ != nullptr; });
    if (quit_) break;
    if (loaded_) {
      names_ = std::move(loaded_);
      dataVersion_ = -1;  // caught up on the loader's connection, not on this one
      namesReady_ = true;
      wake_.notify_all();
    }
    if (!pending_) {
      // Idle: follow what writers committed, so the next keystroke need not.
      // Once nothing changed for a while (not in the middle of a scan), give
      // the files their places in name order, after a load and again after
      // many changes, so that sorting by name reads no names.
      lock.unlock();
      const int64_t seen = dataVersion_;
      follow();
      if (names_ && dataVersion_ != -1 && dataVersion_ == seen && names_->index.wantsNameRanks()) {
        rankNameIndex(nameConnection_.get(), tokenizer, *names_);
      }
      lock.lock();
      continue;
    }
    const std::string query = std::move(pendingQuery_);
    const SearchOptions options = pendingOptions_;
    const uint64_t generation = newest_;
    pending_ = false;
    ++busyThreads_;
    nameStop_.running = generation;
    lock.unlock();

    answerByNames(generation, query, options);

    lock.lock();
    --busyThreads_;
    wake_.notify_all();
  }
  nameTokenizer_ = nullptr;
}

void SearchWorker::follow() {
  if (!names_) return;
  const int64_t version = dataVersion(nameConnection_.get());
  if (version == dataVersion_ && version != -1) return;
  const CatchUpResult result = catchUpNameIndex(nameConnection_.get(), *nameTokenizer_, *names_);
  if (result == CatchUpResult::kCurrent && names_->index.usable()) {
    dataVersion_ = version;
    return;
  }
  if (result == CatchUpResult::kFailed) return;  // a busy or failing read: try again later
  // The journal no longer reaches back to this index (or an id is out of
  // its range): make it again; FTS5 answers meanwhile.
  names_.reset();
  std::lock_guard<std::mutex> lock(mutex_);
  namesReady_ = false;
  reloadWanted_ = true;
  wake_.notify_all();
}

void SearchWorker::answerByNames(uint64_t generation, const std::string& query, const SearchOptions& options) {
  follow();
  if (names_) {
    bool unsupported = false;
    SearchAnswer first = searchNames(nameConnection_.get(), *names_, *nameTokenizer_, query, options, unsupported);
    if (!unsupported && first.ran) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (first.complete) {
        postLocked(generation, query, std::move(first), /*complete=*/true);
      } else if (generation == newest_ && !quit_) {
        // The text follows on the text thread; the names show meanwhile.
        textJob_.generation = generation;
        textJob_.query = query;
        textJob_.options = options;
        textJob_.first = first;
        textPending_ = true;
        postLocked(generation, query, std::move(first), /*complete=*/false);
      }
      wake_.notify_all();
      return;
    }
  }
  // FTS5 alone: the name index is not ready, or a word is a phrase of
  // several tokens.
  SearchAnswer answer = fts5Search(nameConnection_.get(), query, options);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!answer.ran) {
    if (generation != newest_ || quit_) {
      ++stopped_;
      return;
    }
    // Failed although nobody stopped it (a busy or damaged database):
    // answer with no hits, so the box does not wait for ever.
    answer = SearchAnswer();
  }
  postLocked(generation, query, std::move(answer), /*complete=*/true);
  wake_.notify_all();
}

// ---------------------------------------------------------------- the text

void SearchWorker::runText() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || textPending_; });
    if (quit_) break;
    TextJob job = std::move(textJob_);
    textPending_ = false;
    if (!newest(job.generation)) continue;
    if (!everyWordHasAtLeast(job.query, kShortWordLetters)) {
      // A short word: searched once the box has stood still for a moment.
      wake_.wait_for(lock, std::chrono::milliseconds(kShortWordWaitMs),
                     [this, &job] { return !newest(job.generation); });
      if (!newest(job.generation)) continue;
    }
    ++busyThreads_;
    searchingText_ = true;
    textStop_.running = job.generation;
    lock.unlock();

    SearchAnswer answer = searchWithText(textConnection_.get(), job.query, job.options, job.first);
    // A failure nobody asked for (a busy moment of the file): once more.
    if (!answer.ran && newest(job.generation)) {
      answer = searchWithText(textConnection_.get(), job.query, job.options, job.first);
    }

    lock.lock();
    --busyThreads_;
    searchingText_ = false;
    if (!answer.ran) {
      if (!newest(job.generation)) {
        ++stopped_;
        wake_.notify_all();
        continue;
      }
      // The text could not be searched: the names stand as the answer.
      answer = std::move(job.first);
    }
    postLocked(job.generation, job.query, std::move(answer), /*complete=*/true);
    wake_.notify_all();
  }
}
