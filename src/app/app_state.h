#pragma once

// The application state: the process-wide variables of the desktop program
// that every screen reads and writes. Nothing of it is saved; every start
// begins with the initial values below.
//
// Thread use: everything here belongs to the UI thread (`g_searchWorker` and
// `g_previewWorker` keep their own threads behind their interfaces), except `g_state`,
// which the scan threads write (its atomics are read without a lock, its
// message is copied under its mutex), and `g_db`, whose writer connection
// belongs to the scan's writer thread while a scan runs.
//
// Invariants: `g_indexer` is non-null exactly while `g_dataReady` is true,
// and `g_db` is open then; `g_rootUtf8` holds the UTF-8 form of `g_root`
// (setRoot writes both; an edit of the root box re-derives `g_root`).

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

extern Database g_db;                     // the index database
extern ScanState g_state;                 // progress of the current or last scan
extern std::unique_ptr<Indexer> g_indexer;  // bound to g_db and g_state; null when not ready
extern Vault g_vault;                     // the vault of the index
extern FileLock g_indexLock;              // held shared while g_db is open, so no other
                                          // process runs a vault operation under it
extern bool g_dataReady;                  // ensureData opened the index and made the indexer
extern int64_t g_fileCount;               // rows of the index, as last counted
extern int64_t g_lastCountUpdate;         // Unix seconds of the last recount by the frame loop
extern NativeString g_dbPath;             // path of the index database, set at start-up
extern NativeString g_root;               // folder to index
extern char g_rootUtf8[kRootBufferSize];  // editable text of the root box
extern bool g_skipSystem;                 // "Skip system/junk"
extern bool g_extractContent;             // "Read text content"
extern bool g_indexCloudContent;          // "Index cloud file contents"
extern bool g_useUsn;                     // "Fast NTFS (admin)"
extern bool g_isAdmin;                    // runs with administrator rights (POSIX: euid 0)
extern std::string g_error;               // error line of the main screen
extern char g_search[kSearchBufferSize];  // text of the search box
extern SearchWorker g_searchWorker;       // runs the search box's searches off the UI thread
extern std::string g_lastQuery;           // the box's text last asked for (its search may still run)
extern std::string g_resultsQuery;        // the query whose results are in g_hits
extern bool g_resultsComplete;            // ... and they are all of its results (not the names first)
extern uint64_t g_resultsMatches;         // files matching g_resultsQuery, when g_resultsMatchesKnown
extern bool g_resultsMatchesKnown;
extern int64_t g_searchStartedMs;         // steady-clock milliseconds of the newest request
extern std::vector<SearchHit> g_hits;     // current results
extern std::vector<HitMarks> g_hitMarks;  // where the query's words are in each of g_hits (same order)
extern int32_t g_selected;                // index into g_hits, -1 for none
extern bool g_scrollToSelection;          // the list brings the selected row into view on its next frame
extern std::string g_preview;             // preview text of the selected hit
extern PreviewWorker g_previewWorker;     // reads previews' fresh text off the UI thread
extern SnippetWorker g_snippetWorker;     // makes the hits' snippets off the UI thread
extern std::vector<ByteSpan> g_previewMarks;  // the query's matches in g_preview
extern int32_t g_previewMatch;            // the match the pane shows, index into g_previewMarks; -1 for none
extern bool g_scrollToPreviewMatch;       // the pane scrolls to that match on its next frame
extern size_t g_previewFrom;              // where g_preview starts in the file's text (0: at its start)
extern size_t g_previewTextBytes;         // ... and the length of that text, when g_previewFrom > 0

// The filter row and the results' order, kept for the session.
extern int g_kindChoice;      // 0: any kind, else 1 + an index into kindChoices()
extern int g_modifiedChoice;  // index into kModifiedChoices
extern int g_sizeChoice;      // index into kSizeChoices
extern ResultOrder g_sortOrder;
extern bool g_sortDescending;
extern bool g_vaultEnabled;               // a vault exists
extern bool g_vaultUnlocked;              // the index may be used
extern std::string g_vaultMessage;        // message line of the vault screens
extern bool g_showVaultSetup;             // open the set-password dialog on the next frame
extern char g_vaultPassword[kPasswordBufferSize];  // password box
extern char g_vaultConfirm[kPasswordBufferSize];   // confirmation box

// "--scan" asked for a scan of the root: it starts on the first frame at
// which the index is ready.
extern bool g_scanRequested;
// Put the keyboard into the search box when the main screen next shows.
extern bool g_focusSearch;
// ... with its whole text selected (Ctrl+F, Ctrl+L).
extern bool g_selectSearchText;

// Sets `g_root` and writes its UTF-8 form into `g_rootUtf8`, cut to the
// buffer (1023 bytes; a cut never splits a UTF-8 sequence).
void setRoot(const NativeString& root);

// Re-derives `g_root` from the text of the root box after an edit.
void rootTextEdited();

// Overwrites `size` bytes at `data` with zeros in a way the compiler keeps
// (for passwords).
void wipeBytes(void* data, size_t size);

// Copies `text` into a fixed buffer of `size` bytes, cut to size - 1 bytes
// (never inside a UTF-8 sequence) and NUL-terminated.
void copyToBuffer(const std::string& text, char* buffer, size_t size);

// Back to the initial values: closes the index (stopping any scan), drops
// the vault's key and empties every field. For tests, which run many
// sessions in one process.
void resetAppState();
