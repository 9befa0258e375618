#pragma once

#include <string>

#include "index/file_filter.h"

struct sqlite3_stmt;

// The conditions of a FileFilter on the `files` row aliased `f`, as SQL of
// fixed text with every value a bound parameter: never SQL made of what the
// user typed.
class FilterSql {
 public:
  explicit FilterSql(const FileFilter& filter);

  // " AND ..." for each condition; "" when the filter lets everything through.
  const std::string& conditions() const { return conditions_; }
  // Binds the values to the statement's parameters from `first` on;
  // returns the next free parameter.
  int bind(sqlite3_stmt* stmt, int first) const;

 private:
  FileFilter filter_;
  std::string conditions_;
};
