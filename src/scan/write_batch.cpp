#include "scan/write_batch.h"

#include "index/database.h"

void WriteBatch::start() { db_.begin(); }

void WriteBatch::count(int writes) {
  room_ -= writes;
  if (room_ > 0) return;
  commit();
  db_.begin();
  room_ = size_;
}

void WriteBatch::finish() { commit(); }

void WriteBatch::commit() {
  // A commit without an open transaction (begin failed) loses nothing: the
  // writes went to the file one by one.
  if (db_.inTransaction() && !db_.commit()) allCommitted_ = false;
}
