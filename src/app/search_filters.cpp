/*
 * Turns the filter row's choices, kept in g_filters, into search options. filterRowFilter builds a
 * filter from the kind, time and size choices, and searchOptionsFor joins it with the filter words
 * of the query and adds the sort order. Changing the order updates g_filters first and then
 * searches again.
 */
#include "app/search_filters.h"

#include <chrono>
#include <iterator>

#include "app/app_state.h"
#include "app/search_actions.h"
#include "index/kind_choices.h"
#include "platform/local_time.h"

namespace {

constexpr int64_t kDaySeconds = 86400;
constexpr int64_t kMiB = int64_t{1} << 20;

// The row's modification choices after "Any time": how far back each
// reaches (today: from local midnight).
void applyModifiedChoice(int choice, int64_t now, FileFilter& filter) {
  // Choice 0 and unknown values leave the filter as it came.
  switch (choice) {
    case 1: {
      LocalDate today;
      int64_t midnight = 0;
      // Set only when both conversions succeed; otherwise this choice adds no lower bound.
      if (localDateOf(now, today) && localDayStart(today, midnight)) filter.modifiedFrom = midnight;
      break;
    }
    case 2:
      // A rolling window, not whole days: with now = 1000000 the bound is 1000000 - 604800 =
      // 395200.
      filter.modifiedFrom = now - 7 * kDaySeconds;
      break;
    case 3:
      filter.modifiedFrom = now - 30 * kDaySeconds;
      break;
    case 4:
      filter.modifiedFrom = now - 365 * kDaySeconds;
      break;
    default:
      break;
  }
}

void applySizeChoice(int choice, FileFilter& filter) {
  switch (choice) {
    case 1:
      // With inclusive bounds the ranges meet without overlap: up to 1048575, 1048576 to
      // 104857600, and from 104857601.
      filter.sizeTo = kMiB - 1;
      break;
    case 2:
      filter.sizeFrom = kMiB;
      filter.sizeTo = 100 * kMiB;
      break;
    case 3:
      filter.sizeFrom = 100 * kMiB + 1;
      break;
    default:
      break;
  }
}

}  // namespace

const char* kindChoiceLabel(int choice) {
  // Tested before the cast below, which would turn a negative index into a huge one.
  if (choice <= 0 || choice >= kindChoiceCount()) return kAnyKindText;
  return kindChoices()[static_cast<size_t>(choice - 1)].label;
}

// With 5 kinds this is 6, so valid choices run from 0 to 5 and choice 5 reads kindChoices()[4].
int kindChoiceCount() { return static_cast<int>(kindChoices().size()) + 1; }

FileFilter filterRowFilter(int64_t now) {
  FileFilter filter;
  if (g_filters.kindChoice > 0 && g_filters.kindChoice < kindChoiceCount()) {
    const KindChoice& choice = kindChoices()[static_cast<size_t>(g_filters.kindChoice - 1)];
    filter.kinds.assign(choice.kinds.begin(), choice.kinds.end());
  }
  applyModifiedChoice(g_filters.modifiedChoice, now, filter);
  applySizeChoice(g_filters.sizeChoice, filter);
  return filter;
}

SearchOptions searchOptionsFor(const ParsedQuery& parsed, int64_t now) {
  SearchOptions options;
  // SearchWorker::request replaces this limit with the one given to its start().
  options.limit = kMaxResults;
  options.order = g_filters.sortOrder;
  options.descending = g_filters.sortDescending;
  options.filter = combineFilters(filterRowFilter(now), parsed.filter);
  return options;
}

void filterRowChanged() { searchAgain(); }

void sortBy(ResultOrder order) {
  if (order == g_filters.sortOrder) {
    if (order == ResultOrder::kRelevance) return;
    g_filters.sortDescending = !g_filters.sortDescending;
  } else {
    g_filters.sortOrder = order;
    // Names from A; times and sizes from the newest and largest.
    g_filters.sortDescending = order != ResultOrder::kName;
  }
  searchAgain();
}

std::string sortDescription() {
  switch (g_filters.sortOrder) {
    case ResultOrder::kName:
      return g_filters.sortDescending ? "name, Z to A" : "name, A to Z";
    case ResultOrder::kModified:
      return g_filters.sortDescending ? "modified, newest first" : "modified, oldest first";
    case ResultOrder::kSize:
      return g_filters.sortDescending ? "size, largest first" : "size, smallest first";
    // Leaves the switch for the shared return, whatever sortDescending holds.
    case ResultOrder::kRelevance:
      break;
  }
  return "relevance, best first";
}

