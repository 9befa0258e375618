#pragma once

// Filter words in a query: `kind:pdf`, `ext:docx`, `modified:7d`,
// `size:>10mb`, `in:FOLDER`, taken out of the text and turned into a
// FileFilter, whose values are only ever bound as SQL parameters. A word
// with another prefix, or with a value that is not understood, stays text
// and is searched as before. A value may be quoted ("in:"/My Docs"").
//
//   kind:NAME[,NAME...]  a kind choice (kind_choices.h) or kind label
//   ext:EXT[,EXT...]     extensions, with or without the dot
//   modified:WHEN        today, yesterday; Nh Nd Nw Nm Ny (within the last
//                        N hours, days, weeks, 30-day months, 365-day
//                        years; "<7d" the same, ">7d" older); a day, month
//                        or year (2024-03-15, 2024-03, 2024), after
//                        (">2024-03") or before ("<2024") one, or a range
//                        ("2024-01..2024-03", either end left open);
//                        dates are local time
//   size:SIZE            ">10mb", ">=1g", "<500k", "<=2mb", a range
//                        ("1mb..5mb"), or "10mb" (at least); units b, k, m,
//                        g, t (also kb/kib ...), powers of 1024, decimals
//                        allowed ("1.5mb"); "empty" is 0 bytes
//   in:FOLDER            files whose folder's path starts with FOLDER
//                        (absolute, or "~/..." for the home folder; a
//                        relative one only where a base folder is given)
// Words of one kind: kind: and ext: words add up (any of them); the others
// narrow (all of them).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "index/file_filter.h"

struct QueryContext {
  int64_t now = 0;  // Unix seconds: what "7d" and "today" count from
  // The folder a relative in: is taken from, in UTF-8; empty: a relative
  // in: is not understood (the search box has no current folder).
  std::string baseFolder;
};

struct ParsedQuery {
  std::string text;   // the words searched as text, in order, one space apart
  FileFilter filter;  // what the filter words ask for
  std::vector<std::string> filterWords;  // the words taken out, as typed
};

ParsedQuery parseQuery(std::string_view query, const QueryContext& context);

// The values alone (for the command line's flags). False, with the output
// unchanged, when the value is not understood.
bool parseKindValue(std::string_view value, std::vector<std::string>& kinds);
bool parseExtValue(std::string_view value, std::vector<std::string>& exts);
bool parseModifiedValue(std::string_view value, int64_t now, int64_t& from, int64_t& to);
bool parseSizeValue(std::string_view value, int64_t& from, int64_t& to);
bool parseFolderValue(std::string_view value, const QueryContext& context, std::string& under);

// A file passes the result when it passes both. Lists of kinds and
// extensions are intersected (nothing in common lets nothing through), the
// ranges narrowed, and of two folders the one inside the other kept.
FileFilter combineFilters(const FileFilter& a, const FileFilter& b);

// True when no file can pass `filter` (an empty range, no kind in common).
bool filterExcludesAll(const FileFilter& filter);
