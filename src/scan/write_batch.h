#pragma once

class Database;

// The scan writer's transactions: one is open from start() to finish(), and
// after every `size` writes (upserts, failed ones included, and removals)
// it is committed and the next one begun, so a reader sees the scan's work
// in steps of whole files. The results of begin and commit are not acted on
// (a failed begin leaves the writes in autocommit mode) but a failed commit
// is remembered. Writer thread only.
class WriteBatch {
 public:
  WriteBatch(Database& db, int size) : db_(db), size_(size), room_(size) {}
  WriteBatch(const WriteBatch&) = delete;
  WriteBatch& operator=(const WriteBatch&) = delete;

  void start();
  // Writes the open transaction takes before it is committed: 1 to size.
  int room() const { return room_; }
  // Counts `writes` (at most room()) done in the open transaction; when it
  // is full, commits it and begins the next.
  void count(int writes);
  void finish();
  // False once a commit has failed: some of the scan's writes may be lost.
  bool allCommitted() const { return allCommitted_; }

 private:
  void commit();

  Database& db_;
  const int size_;
  int room_;
  bool allCommitted_ = true;
};
