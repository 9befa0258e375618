#pragma once

// The application state: the process-wide variables of the desktop program
// that every screen reads and writes. Nothing of it is saved; every start
// begins with the initial values below.
//
// Thread use: everything here belongs to the UI thread (`g_searchWorker`,
// `g_previewWorker` and `g_snippetWorker` keep their own threads behind their
// interfaces), except `g_state`, which the scan threads write (its atomics
// are read without a lock, its message is copied under its mutex), and
// `g_db`, whose writer connection belongs to the scan's writer thread while
// a scan runs.
//
// Invariants: `g_indexer` is non-null exactly while
// `g_indexStatus.dataReady` is true, and `g_db` is open then;
// `g_scanChoices.rootUtf8` holds the UTF-8 form of `g_scanChoices.root`
// (setRoot writes both; an edit of the root box re-derives the root).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/preview_worker.h"
#include "app/result_marks.h"
#include "app/search_worker.h"
#include "app/snippet_worker.h"
#include "index/database.h"
#include "index/search_hit.h"
#include "platform/lock_file.h"
#include "platform/native_path.h"
#include "scan/indexer.h"
#include "scan/scan_state.h"
#include "vault/vault.h"

// Sizes of the text boxes' buffers, each including its terminating NUL.
inline constexpr size_t kRootBufferSize = 1024;
inline constexpr size_t kSearchBufferSize = 256;
inline constexpr size_t kPasswordBufferSize = 128;

// The objects that own threads, files or keys. Each keeps its own order of
// closing (closeData, resetAppState); the definition order in app_state.cpp
// is their order of destruction at the end of the process.
extern Database g_db;                     // the index database
extern ScanState g_state;                 // progress of the current or last scan
extern std::unique_ptr<Indexer> g_indexer;  // bound to g_db and g_state; null when not ready
extern Vault g_vault;                     // the vault of the index
extern FileLock g_indexLock;              // held shared while g_db is open, so no other
                                          // process runs a vault operation under it
extern SearchWorker g_searchWorker;       // runs the search box's searches off the UI thread
extern PreviewWorker g_previewWorker;     // reads previews' fresh text off the UI thread
extern SnippetWorker g_snippetWorker;     // makes the hits' snippets off the UI thread

// The plain state, in groups. Each member's initializer is its initial
// value: a group is reset by assigning it `{}`.

// What start-up found and asked for.
struct Launch {
  NativeString dbPath;         // path of the index database, set at start-up
  bool isAdmin = false;        // runs with administrator rights (POSIX: euid 0)
  // "--scan" asked for a scan of the root: it starts on the first frame at
  // which the index is ready.
  bool scanRequested = false;
};
extern Launch g_launch;

// The open index as the main screen shows it.
struct IndexStatus {
  bool dataReady = false;       // ensureData opened the index and made the indexer
  int64_t fileCount = 0;        // rows of the index, as last counted
  int64_t lastCountUpdate = 0;  // Unix seconds of the last recount by the frame loop
  std::string error;            // error line of the main screen
};
extern IndexStatus g_indexStatus;

// The folder and options the next scan uses. Closing the index, or
// resetting the vault, keeps them.
struct ScanChoices {
  NativeString root;                    // folder to index
  char rootUtf8[kRootBufferSize] = {};  // editable text of the root box
  bool skipSystem = true;               // "Skip system/junk"
  bool extractContent = true;           // "Read text content"
  bool indexCloudContent = false;       // "Index cloud file contents"
  bool useUsn = true;                   // "Fast NTFS (admin)"
};
extern ScanChoices g_scanChoices;

// The search box.
struct SearchBox {
  char text[kSearchBufferSize] = {};  // text of the search box
  std::string lastQuery;              // the box's text last asked for (its search may still run)
  int64_t startedMs = 0;              // steady-clock milliseconds of the newest request
  bool focus = true;                  // put the keyboard into the box when the main screen next shows
  bool selectText = false;            // ... with its whole text selected (Ctrl+F, Ctrl+L)
};
extern SearchBox g_searchBox;

// The results shown.
struct Results {
  std::string query;              // the query whose results are in `hits`
  bool complete = true;           // ... and they are all of its results (not the names first)
  uint64_t matches = 0;           // files matching `query`, when `matchesKnown`
  bool matchesKnown = false;
  std::vector<SearchHit> hits;    // current results
  std::vector<HitMarks> marks;    // where the query's words are in each of `hits` (same order)
  int32_t selected = -1;          // index into `hits`, -1 for none
  bool scrollToSelection = false; // the list brings the selected row into view on its next frame
};
extern Results g_results;

// The preview pane of the selected hit.
struct PreviewPane {
  std::string text;              // preview text of the selected hit
  std::vector<ByteSpan> marks;   // the query's matches in `text`
  int32_t match = -1;            // the match the pane shows, index into `marks`; -1 for none
  bool scrollToMatch = false;    // the pane scrolls to that match on its next frame
  size_t from = 0;               // where `text` starts in the file's text (0: at its start)
  size_t textBytes = 0;          // ... and the length of that text, when `from` > 0
};
extern PreviewPane g_preview;

// The filter row and the results' order, kept for the session.
struct ResultFilters {
  int kindChoice = 0;      // 0: any kind, else 1 + an index into kindChoices()
  int modifiedChoice = 0;  // index into kModifiedChoices
  int sizeChoice = 0;      // index into kSizeChoices
  ResultOrder sortOrder = ResultOrder::kRelevance;
  bool sortDescending = true;
};
extern ResultFilters g_filters;

// The vault's state as the screens show it, and their boxes.
struct VaultScreen {
  bool enabled = false;                       // a vault exists
  bool unlocked = true;                       // the index may be used
  std::string message;                        // message line of the vault screens
  bool showSetup = false;                     // open the set-password dialog on the next frame
  const char* working = nullptr;              // what a vault operation under way does, shown meanwhile
  char password[kPasswordBufferSize] = {};    // password box
  char confirm[kPasswordBufferSize] = {};     // confirmation box
};
extern VaultScreen g_vaultScreen;

// A close of the window under way (app/lifecycle.h): requested until the
// window goes or the lock it started fails; after such a failure the next
// close goes without locking (the exit steps try once more).
struct Closing {
  bool requested = false;   // the window goes once the close handler says so
  bool locking = false;     // the close handler's lock is under way
  bool lockFailed = false;  // that lock failed, and the vault has not been locked since
};
extern Closing g_closing;

// Sets `g_scanChoices.root` and writes its UTF-8 form into
// `g_scanChoices.rootUtf8`, cut to the buffer (1023 bytes; a cut never
// splits a UTF-8 sequence).
void setRoot(const NativeString& root);

// Re-derives `g_scanChoices.root` from the text of the root box after an edit.
void rootTextEdited();

// Copies `text` into a fixed buffer of `size` bytes, cut to size - 1 bytes
// (never inside a UTF-8 sequence) and NUL-terminated.
void copyToBuffer(const std::string& text, char* buffer, size_t size);

// Back to the initial values: closes the index (stopping any scan), drops
// the vault's key and empties every field. For tests, which run many
// sessions in one process.
void resetAppState();
