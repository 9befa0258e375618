/*
 * Splits a typed query into plain search text and a FileFilter. parseQuery cuts the query into
 * words, looks up the name before a word's first colon and hands the rest to the parser for that
 * name; a word whose value is refused goes back into the text. Repeated kind and extension words
 * widen their lists, while dates, sizes and folders are narrowed through combineFilters. Bounds
 * are inclusive at both ends, and a lower bound above its upper one means that no file passes. The
 * date and size parsers write only the bounds a value sets and leave the other as the caller had
 * it.
 */
#include "index/query_filters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "index/kind_choices.h"
#include "platform/absolute_path.h"
#include "platform/case_fold.h"
#include "platform/env.h"
#include "platform/local_time.h"
#include "platform/native_path.h"

namespace {

// These mark the open side of a ".." range. As the extremes of the type, they lose to any real
// bound when combineFilters takes the larger lower bound and the smaller upper one.
constexpr int64_t kNoLower = std::numeric_limits<int64_t>::min();
constexpr int64_t kNoUpper = std::numeric_limits<int64_t>::max();

constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 24 * kHour;
// Longest duration understood, in its unit: far beyond any file's age, and
// small enough that no product overflows.
constexpr int64_t kMaxDurationCount = 100000;
// Largest size understood: 2^60 bytes (an exbibyte).
constexpr double kMaxSizeBytes = 1152921504606846976.0;
// Longest extension understood.
constexpr size_t kMaxExtBytes = 32;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Only A to Z change, so the bytes of a multi-byte UTF-8 character pass through untouched.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

// Empty parts are kept: "pdf,,txt" gives "pdf", "" and "txt", and an empty value gives one empty
// part. The parts are views into `value` and must not outlive it.
std::vector<std::string_view> splitList(std::string_view value) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = value.find(',', start);
    parts.push_back(value.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return parts;
}

// A comparison in front of a value.
enum class Compare { kNone, kLess, kLessOrEqual, kGreater, kGreaterOrEqual };

// Cuts the sign off the front of `value`. The two-character signs are tried first; otherwise ">=5"
// would be read as ">" with "=5" left over.
Compare takeCompare(std::string_view& value) {
  if (value.starts_with(">=")) {
    value.remove_prefix(2);
    return Compare::kGreaterOrEqual;
  }
  if (value.starts_with("<=")) {
    value.remove_prefix(2);
    return Compare::kLessOrEqual;
  }
  if (value.starts_with('>')) {
    value.remove_prefix(1);
    return Compare::kGreater;
  }
  if (value.starts_with('<')) {
    value.remove_prefix(1);
    return Compare::kLess;
  }
  return Compare::kNone;
}

// Whole decimal number of 1 to `maxDigits` digits, all of `text`.
bool parseCount(std::string_view text, size_t maxDigits, int64_t& out) {
  // The digit limit is also what keeps the sum from overflowing; callers here ask for six digits
  // at most. `out` is untouched on failure.
  if (text.empty() || text.size() > maxDigits) return false;
  int64_t value = 0;
  for (char c : text) {
    if (!isDigit(c)) return false;
    value = value * 10 + (c - '0');
  }
  out = value;
  return true;
}

// ---------------------------------------------------------------- dates

// A day, month or year: [start, end) in Unix seconds.
bool parsePeriod(std::string_view text, int64_t& start, int64_t& end) {
  LocalDate date;
  int64_t year = 0, month = 0, day = 0;
  const size_t firstDash = text.find('-');
  // Without a dash the position is npos and substr takes the whole text. parseCount also accepts
  // fewer digits, so the length is tested separately: "202-01" is refused.
  if (!parseCount(text.substr(0, firstDash), 4, year) || year < 1970 || text.substr(0, firstDash).size() != 4) {
    return false;
  }
  LocalDate next;
  if (firstDash == std::string_view::npos) {
    date = {static_cast<int>(year), 1, 1};
    next = {static_cast<int>(year) + 1, 1, 1};
  } else {
    const std::string_view rest = text.substr(firstDash + 1);
    const size_t secondDash = rest.find('-');
    if (!parseCount(rest.substr(0, secondDash), 2, month) || month < 1 || month > 12) return false;
    if (secondDash == std::string_view::npos) {
      date = {static_cast<int>(year), static_cast<int>(month), 1};
      // For December this is month 13, which localDayStart has to carry into January of the next
      // year.
      next = {static_cast<int>(year), static_cast<int>(month) + 1, 1};
    } else {
      if (!parseCount(rest.substr(secondDash + 1), 2, day) || day < 1 || day > 31) return false;
      date = {static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)};
      // The end is the local start of the next calendar day rather than start plus 24 hours, so a
      // day on which the clocks change keeps its true length. Day 32 is carried over like month 13
      // above.
      next = {date.year, date.month, date.day + 1};
    }
  }
  // `start` and `end` may already be written when this fails, so callers pass locals and copy them
  // only on success.
  if (!localDayStart(date, start) || !localDayStart(next, end)) return false;
  // A day the month does not have (2024-02-30) comes back as another day.
  LocalDate check;
  return localDateOf(start, check) && check.year == date.year && check.month == date.month && check.day == date.day;
}

bool startOfToday(int64_t now, int64_t& start, int dayOffset) {
  LocalDate today;
  if (!localDateOf(now, today)) return false;
  // On the first of a month an offset of -1 gives day 0, which localDayStart has to carry back to
  // the last day of the month before.
  today.day += dayOffset;
  return localDayStart(today, start);
}

// "7d", "12h", "2w", "3m", "1y".
bool parseDuration(std::string_view text, int64_t& seconds) {
  if (text.size() < 2) return false;
  int64_t count = 0;
  // The last character is the unit and everything before it the count: "100000d" is accepted,
  // "100001d" is not.
  if (!parseCount(text.substr(0, text.size() - 1), 6, count) || count > kMaxDurationCount) return false;
  switch (lowerAscii(text.back())) {
    case 'h':
      seconds = count * kHour;
      return true;
    case 'd':
      seconds = count * kDay;
      return true;
    case 'w':
      seconds = count * 7 * kDay;
      return true;
    case 'm':
      // Months and years have fixed lengths here, 30 and 365 days, so "3m" is 90 days and "12m" is
      // five days shorter than "1y".
      seconds = count * 30 * kDay;
      return true;
    case 'y':
      seconds = count * 365 * kDay;
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------- sizes

bool parseBytes(std::string_view text, int64_t& bytes) {
  // The leading run of digits and dots is the number and the rest is the unit. "1.5mb" splits into
  // "1.5" and "mb"; the scale for "m" is 1024 × 1024, which gives 1572864 bytes.
  size_t digits = 0;
  while (digits < text.size() && (isDigit(text[digits]) || text[digits] == '.')) ++digits;
  const std::string number(text.substr(0, digits));
  // Refuses ".5", "1." and "1.2.3", so what reaches strtod is plain digits with at most one dot
  // between them. In "1e9" the number ends at "1", and "e9" is refused as a unit.
  if (number.empty() || number.front() == '.' || number.back() == '.' ||
      std::count(number.begin(), number.end(), '.') > 1 || number.size() > 24) {
    return false;
  }
  const std::string unit = lowered(text.substr(digits));
  double scale = 1;
  static constexpr const char* kUnits[] = {"k", "m", "g", "t"};
  if (!unit.empty() && unit != "b") {
    bool known = false;
    double step = 1;
    for (const char* letter : kUnits) {
      // Grows by 1024 with each letter, so the order of kUnits sets the scale of each unit.
      step *= 1024;
      if (unit == letter || unit == std::string(letter) + "b" || unit == std::string(letter) + "ib") {
        scale = step;
        known = true;
      }
    }
    if (!known) return false;
  }
  const double value = std::strtod(number.c_str(), nullptr) * scale;
  // Tested before rounding, so the conversion to int64_t can't overflow, and one byte can still be
  // added for a strict "greater than".
  if (!std::isfinite(value) || value > kMaxSizeBytes) return false;
  bytes = static_cast<int64_t>(std::llround(value));
  return true;
}

// ---------------------------------------------------------------- words

enum class Prefix { kNone, kKind, kExt, kModified, kSize, kIn };

Prefix prefixOf(std::string_view name) {
  const std::string key = lowered(name);
  if (key == "kind") return Prefix::kKind;
  if (key == "ext") return Prefix::kExt;
  if (key == "modified") return Prefix::kModified;
  if (key == "size") return Prefix::kSize;
  if (key == "in") return Prefix::kIn;
  return Prefix::kNone;
}

// The words of a query: runs of bytes between ASCII white space, where a
// double quote starts a run that white space does not end.
std::vector<std::string_view> splitWords(std::string_view query) {
  // A quote may open in the middle of a word, so in:"/my docs" stays one word. A quote that is
  // never closed runs to the end of the query.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < query.size()) {
    while (i < query.size() && isSpace(query[i])) ++i;
    const size_t start = i;
    bool quoted = false;
    while (i < query.size() && (quoted || !isSpace(query[i]))) {
      if (query[i] == '"') quoted = !quoted;
      ++i;
    }
    // Nothing is left between the two positions when the query ends in white space.
    if (i > start) words.push_back(query.substr(start, i - start));
  }
  return words;
}

std::string withoutQuotes(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '"') out.push_back(c);
  }
  return out;
}

// Keeps the order in which items first appeared.
void addUnique(std::vector<std::string>& list, const std::vector<std::string>& more) {
  for (const std::string& item : more) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  }
}

// Applies one filter word to `filter`; false when its value is not understood.
bool applyFilterWord(Prefix prefix, std::string_view value, const QueryContext& context, FileFilter& filter) {
  switch (prefix) {
    case Prefix::kKind: {
      std::vector<std::string> kinds;
      if (!parseKindValue(value, kinds)) return false;
      // Added to earlier words of the same name, so two kind words accept files of either one.
      addUnique(filter.kinds, kinds);
      return true;
    }
    case Prefix::kExt: {
      std::vector<std::string> exts;
      if (!parseExtValue(value, exts)) return false;
      addUnique(filter.exts, exts);
      return true;
    }
    case Prefix::kModified: {
      // Parsed into a filter of its own, so a refused value leaves `filter` as it was.
      FileFilter range;
      if (!parseModifiedValue(value, context.now, range.modifiedFrom, range.modifiedTo)) return false;
      filter = combineFilters(filter, range);
      return true;
    }
    case Prefix::kSize: {
      FileFilter range;
      if (!parseSizeValue(value, range.sizeFrom, range.sizeTo)) return false;
      // Two size words narrow each other: "size:>1k size:<1m" leaves 1025 to 1048575 bytes.
      filter = combineFilters(filter, range);
      return true;
    }
    case Prefix::kIn: {
      FileFilter folder;
      if (!parseFolderValue(value, context, folder.under)) return false;
      filter = combineFilters(filter, folder);
      return true;
    }
    case Prefix::kNone:
      break;
  }
  return false;
}

bool hasPathSeparatorAtEnd(std::string_view path) {
  // The cast through unsigned char keeps bytes from 0x80 up from turning negative when widened.
  return !path.empty() && isPathSeparator(static_cast<NativeChar>(static_cast<unsigned char>(path.back())));
}

}  // namespace

ParsedQuery parseQuery(std::string_view query, const QueryContext& context) {
  ParsedQuery parsed;
  for (const std::string_view word : splitWords(query)) {
    const size_t colon = word.find(':');
    // Only the first colon divides the word, so a value may hold more of them. A word that begins
    // with a quote or a colon is plain text.
    const bool filterShape = colon != std::string_view::npos && colon > 0 && word.front() != '"';
    const Prefix prefix = filterShape ? prefixOf(word.substr(0, colon)) : Prefix::kNone;
    if (prefix != Prefix::kNone) {
      const std::string value = withoutQuotes(word.substr(colon + 1));
      // A known name with an empty or refused value, such as "kind:", falls through and is
      // searched for as text.
      if (!value.empty() && applyFilterWord(prefix, value, context, parsed.filter)) {
        parsed.filterWords.emplace_back(word);
        continue;
      }
    }
    // Words are joined by a single space, so a filter word taken out of the middle leaves no gap.
    // Quotes stay in the text.
    if (!parsed.text.empty()) parsed.text.push_back(' ');
    parsed.text.append(word);
  }
  return parsed;
}

bool parseKindValue(std::string_view value, std::vector<std::string>& kinds) {
  std::vector<std::string> out;
  for (const std::string_view name : splitList(value)) {
    std::vector<std::string> labels;
    // One unknown name refuses the whole list, and `kinds` is then left unchanged.
    if (!kindLabelsFor(name, labels)) return false;
    addUnique(out, labels);
  }
  kinds = std::move(out);
  return true;
}

bool parseExtValue(std::string_view value, std::vector<std::string>& exts) {
  std::vector<std::string> out;
  for (std::string_view ext : splitList(value)) {
    // ".pdf" and "pdf" mean the same. Only one leading dot is dropped and a dot is not an allowed
    // mark below, so "tar.gz" is refused, as is the empty part that a stray comma leaves.
    if (ext.starts_with('.')) ext.remove_prefix(1);
    if (ext.empty() || ext.size() > kMaxExtBytes) return false;
    // Letters, digits and the few marks extensions hold; any other byte
    // (quotes, separators, control characters) is not an extension.
    for (const char c : ext) {
      const auto byte = static_cast<unsigned char>(c);
      const bool allowed = std::isalnum(byte) != 0 || byte >= 0x80 || c == '_' || c == '-' || c == '+' || c == '~';
      if (!allowed) return false;
    }
    // Folded as the scan folds the extensions it stores.
    addUnique(out, {nativeToUtf8(toLower(utf8ToNative(ext)))});
  }
  exts = std::move(out);
  return true;
}

// Tries the forms in turn: a named day, an age, a ".." range, then a single period with an
// optional sign.
bool parseModifiedValue(std::string_view value, int64_t now, int64_t& from, int64_t& to) {
  const std::string word = lowered(value);
  // Sets only the lower bound, so a file dated later than today passes as well.
  if (word == "today") return startOfToday(now, from, 0);
  if (word == "yesterday") {
    int64_t start = 0, end = 0;
    if (!startOfToday(now, start, -1) || !startOfToday(now, end, 0)) return false;
    from = start;
    // `end` is the first second of today; the bound is inclusive, so it stops one second earlier.
    to = end - 1;
    return true;
  }
  std::string_view text = word;
  const Compare compare = takeCompare(text);
  int64_t seconds = 0;
  // An age ends in a letter and a period in a digit, so trying ages first can't swallow a date.
  if (parseDuration(text, seconds)) {
    // An age: "7d" and "<7d" are newer than seven days, ">7d" older.
    if (compare == Compare::kGreater || compare == Compare::kGreaterOrEqual) {
      to = now - seconds;
    } else {
      // With `now` at 1000000, "1d" gives a lower bound of 913600.
      from = now - seconds;
    }
    return true;
  }
  // A range with a sign in front skips this branch and is then refused by parsePeriod, which
  // accepts no dots.
  if (const size_t dots = text.find(".."); dots != std::string_view::npos && compare == Compare::kNone) {
    const std::string_view first = text.substr(0, dots), last = text.substr(dots + 2);
    if (first.empty() && last.empty()) return false;
    // "2023..2024-03" runs from the start of 2023 to the last second of March 2024. A side left
    // out keeps its extreme value, so one second is taken off only when an end was given.
    int64_t start = kNoLower, end = kNoUpper, ignored = 0;
    if (!first.empty() && !parsePeriod(first, start, ignored)) return false;
    if (!last.empty()) {
      if (!parsePeriod(last, ignored, end)) return false;
      end -= 1;
    }
    from = start;
    to = end;
    return true;
  }
  int64_t start = 0, end = 0;
  if (!parsePeriod(text, start, end)) return false;
  // The signs apply to the period as a whole: ">2024" begins with 2025, "<2024" ends one second
  // before 2024 begins, and "<=2024" includes all of 2024.
  switch (compare) {
    case Compare::kNone:
      from = start;
      to = end - 1;
      break;
    case Compare::kGreater:
      from = end;
      break;
    case Compare::kGreaterOrEqual:
      from = start;
      break;
    case Compare::kLess:
      to = start - 1;
      break;
    case Compare::kLessOrEqual:
      to = end - 1;
      break;
  }
  return true;
}

bool parseSizeValue(std::string_view value, int64_t& from, int64_t& to) {
  if (lowered(value) == "empty") {
    from = 0;
    to = 0;
    return true;
  }
  std::string_view text = value;
  const Compare compare = takeCompare(text);
  if (const size_t dots = text.find(".."); dots != std::string_view::npos) {
    if (compare != Compare::kNone) return false;
    const std::string_view first = text.substr(0, dots), last = text.substr(dots + 2);
    if (first.empty() && last.empty()) return false;
    // "1kb..1mb" gives 1024 to 1048576, both included. A range given backwards is still accepted
    // and then matches nothing.
    int64_t low = kNoLower, high = kNoUpper;
    if (!first.empty() && !parseBytes(first, low)) return false;
    if (!last.empty() && !parseBytes(last, high)) return false;
    from = low;
    to = high;
    return true;
  }
  int64_t bytes = 0;
  if (!parseBytes(text, bytes)) return false;
  // Sizes are whole bytes, so a strict sign moves the bound by one: ">1kb" starts at 1025 and
  // "<1kb" ends at 1023.
  switch (compare) {
    case Compare::kNone:  // "10mb": at least
    case Compare::kGreaterOrEqual:
      from = bytes;
      break;
    case Compare::kGreater:
      from = bytes + 1;
      break;
    case Compare::kLess:
      to = bytes - 1;
      break;
    case Compare::kLessOrEqual:
      to = bytes;
      break;
  }
  return true;
}

// Takes a path from the home folder, an absolute path or one relative to the base folder, in that
// order. `under` is written only on success.
bool parseFolderValue(std::string_view value, const QueryContext& context, std::string& under) {
  if (value.empty()) return false;
  NativeString path;
  if (value == "~" || (value.size() > 1 && value.front() == '~' &&
                       isPathSeparator(static_cast<NativeChar>(static_cast<unsigned char>(value[1]))))) {
    const NativeString home = homeFolder();
    if (home.empty()) return false;
    // Drops the "~" and the separator after it; "~" and "~/" both leave an empty rest. "~name" is
    // not a home path and is tried as the other two forms.
    path = joinPath(home, utf8ToNative(value.size() > 2 ? value.substr(2) : std::string_view()));
  } else if (isAbsolutePath(utf8ToNative(value))) {
    path = utf8ToNative(value);
  } else if (!context.baseFolder.empty()) {
    path = joinPath(utf8ToNative(context.baseFolder), utf8ToNative(value));
  } else {
    return false;
  }
  std::string out = nativeToUtf8(normalizePath(path));
  // "in:/home/me/Docs/" is that folder alone, not /home/me/Docs2 as well.
  if (hasPathSeparatorAtEnd(value) && !hasPathSeparatorAtEnd(out)) out.push_back(static_cast<char>(kPathSeparator));
  under = std::move(out);
  return true;
}

// The result passes only files that both filters pass.
FileFilter combineFilters(const FileFilter& a, const FileFilter& b) {
  FileFilter out = a;
  bool nothing = false;
  const auto intersect = [&nothing](std::vector<std::string>& mine, const std::vector<std::string>& theirs) {
    // An empty list means no restriction, so the other side's list is taken whole.
    if (theirs.empty()) return;
    if (mine.empty()) {
      mine = theirs;
      return;
    }
    std::vector<std::string> both;
    for (const std::string& item : mine) {
      if (std::find(theirs.begin(), theirs.end(), item) != theirs.end()) both.push_back(item);
    }
    // Two lists with nothing in common leave an empty list, which would read as no restriction at
    // all; the flag keeps that case apart.
    if (both.empty()) nothing = true;
    mine = std::move(both);
  };
  intersect(out.kinds, b.kinds);
  intersect(out.exts, b.exts);
  // Ranges can only shrink here, so one that is already empty stays empty however many filters
  // follow.
  out.modifiedFrom = std::max(out.modifiedFrom, b.modifiedFrom);
  out.modifiedTo = std::min(out.modifiedTo, b.modifiedTo);
  out.sizeFrom = std::max(out.sizeFrom, b.sizeFrom);
  out.sizeTo = std::min(out.sizeTo, b.sizeTo);
  // The longer folder wins when it starts with the shorter: "/a" and "/a/b" give "/a/b". "/a" and
  // "/b" share no file.
  if (!b.under.empty()) {
    if (out.under.empty() || b.under.starts_with(out.under)) {
      out.under = b.under;
    } else if (!out.under.starts_with(b.under)) {
      nothing = true;
    }
  }
  if (nothing) {
    // An empty size range: no file passes, in SQL and in the name index.
    out.sizeFrom = 1;
    out.sizeTo = 0;
  }
  return out;
}

// Looks at the ranges alone; lists or folders that exclude each other show up too, because
// combineFilters turns them into the size range 1 to 0.
bool filterExcludesAll(const FileFilter& filter) {
  return filter.modifiedFrom > filter.modifiedTo || filter.sizeFrom > filter.sizeTo;
}
