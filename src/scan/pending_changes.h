#pragma once

// The changes a watcher has been told of and not yet applied, coalesced:
// each path is looked at once, after it has been quiet for a while, however
// many times it changed; moves are kept in the order they happened; lost
// changes become rescans of the folders they were lost in.
//
// Pure bookkeeping over the change source's events: no file is read and
// nothing is written here. Not thread-safe: the watcher's thread owns it.

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/change_source.h"
#include "platform/native_path.h"

using WatchClock = std::chrono::steady_clock;

// When a changed path is looked at.
struct SettleTimes {
  // Quiet needed after its last change: a file written many times in a row
  // is read once, when the writing is over.
  std::chrono::milliseconds quiet{500};
  // Longest wait after its first change: a file that never stays quiet (a
  // log being written) is still read now and then, and again once it
  // settles.
  std::chrono::milliseconds longest{5000};
};

// Paths waiting to be looked at, and moves waiting, at most this many each:
// past that, the tree they belong to is rescanned instead, which bounds the
// memory whatever the burst.
inline constexpr size_t kMaxPendingChanges = 65536;

// "Look at this path again."
struct PathCheck {
  size_t tree = 0;
  NativeString path;
  // When it is a folder: it is new here (made, moved in, or back after a
  // removal), so everything in it is walked. A folder only reported as
  // modified is not walked.
  bool walkFolder = false;
};

struct PathMove {
  size_t tree = 0;
  NativeString from;
  NativeString to;
  bool isFolder = false;  // known to be a folder
};

struct FolderRescan {
  size_t tree = 0;
  NativeString folder;
};

class PendingChanges {
 public:
  // `roots` are the trees' roots, in the order of the events' tree numbers.
  PendingChanges(SettleTimes times, std::vector<NativeString> roots, size_t capacity = kMaxPendingChanges);

  // Takes one event of the change source, seen at `now`.
  void add(const ChangeEvent& event, WatchClock::time_point now);
  // Asks for a rescan of `folder` (a tree's root, or a folder below it).
  void addRescan(size_t tree, const NativeString& folder);

  bool empty() const { return checks_.empty() && moves_.empty() && rescans_.empty(); }
  // True when moves or rescans wait: they are applied at once.
  bool hasUrgent() const { return !moves_.empty() || !rescans_.empty(); }
  // When the next check falls due; only meaningful while checks wait.
  bool nextDue(WatchClock::time_point& due) const;
  size_t checkCount() const { return checks_.size(); }

  // The oldest waiting move, in the order they happened. False when none.
  bool takeMove(PathMove& out);
  // Every waiting rescan; none of them lies below another.
  std::vector<FolderRescan> takeRescans();
  // Up to `limit` checks due at `now`, earliest due first.
  void takeDue(WatchClock::time_point now, size_t limit, std::vector<PathCheck>& out);
  // Forgets the checks of `folder` and of everything below it: a walk of it
  // is about to look at all of that.
  void dropUnder(const NativeString& folder);

 private:
  struct Check {
    size_t tree = 0;
    bool walkFolder = false;
    WatchClock::time_point first;
    WatchClock::time_point due;
  };
  using CheckMap = std::map<NativeString, Check>;
  // The checks by due time; each points at its key in checks_ (map keys
  // stay where they are until erased).
  struct DueOrder {
    bool operator()(const std::pair<WatchClock::time_point, const NativeString*>& a,
                    const std::pair<WatchClock::time_point, const NativeString*>& b) const {
      return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    }
  };

  void addCheck(size_t tree, const NativeString& path, bool walkFolder, WatchClock::time_point now);
  void eraseCheck(CheckMap::iterator it);
  void addMove(const ChangeEvent& event, WatchClock::time_point now);
  // Past capacity: everything of `tree` waiting is dropped and the tree is
  // rescanned.
  void overflow(size_t tree);
  // The range of checks at `folder` and below it.
  std::pair<CheckMap::iterator, CheckMap::iterator> checksUnder(const NativeString& folder);

  const SettleTimes times_;
  const std::vector<NativeString> roots_;
  const size_t capacity_;
  CheckMap checks_;
  std::set<std::pair<WatchClock::time_point, const NativeString*>, DueOrder> byDue_;
  std::deque<PathMove> moves_;
  std::vector<FolderRescan> rescans_;
};

// True when `path` is `folder` or lies below it (byte for byte, on whole
// names: "/data" is not above "/data2").
bool isAtOrUnder(NativeStringView path, NativeStringView folder);
