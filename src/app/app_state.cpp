#include "app/app_state.h"

#include <cstring>
#include <memory>

#include "app/folder_choice.h"
#include "app/index_control.h"
#include "app/watch_control.h"

// Definition order matters for the end of the process: g_indexer is
// destroyed before the database and the state it is bound to.
Database g_db;
SearchWorker g_searchWorker;  // destroyed (and joined) before g_db
ScanState g_state;
std::unique_ptr<Indexer> g_indexer;
Vault g_vault;
FileLock g_indexLock;
bool g_dataReady = false;
int64_t g_fileCount = 0;
int64_t g_lastCountUpdate = 0;
NativeString g_dbPath;
NativeString g_root;
char g_rootUtf8[kRootBufferSize] = {};
bool g_skipSystem = true;
bool g_extractContent = true;
bool g_indexCloudContent = false;
bool g_useUsn = true;
bool g_isAdmin = false;
std::string g_error;
char g_search[kSearchBufferSize] = {};
std::string g_lastQuery;
std::string g_resultsQuery;
bool g_resultsComplete = true;
uint64_t g_resultsMatches = 0;
bool g_resultsMatchesKnown = false;
int64_t g_searchStartedMs = 0;
std::vector<SearchHit> g_hits;
std::vector<HitMarks> g_hitMarks;
int32_t g_selected = -1;
bool g_scrollToSelection = false;
std::string g_preview;
PreviewWorker g_previewWorker;
SnippetWorker g_snippetWorker;  // destroyed (and joined) before g_db
std::vector<ByteSpan> g_previewMarks;
int32_t g_previewMatch = -1;
bool g_scrollToPreviewMatch = false;
size_t g_previewFrom = 0;
size_t g_previewTextBytes = 0;
int g_kindChoice = 0;
int g_modifiedChoice = 0;
int g_sizeChoice = 0;
ResultOrder g_sortOrder = ResultOrder::kRelevance;
bool g_sortDescending = true;
bool g_vaultEnabled = false;
bool g_vaultUnlocked = true;
std::string g_vaultMessage;
bool g_showVaultSetup = false;
char g_vaultPassword[kPasswordBufferSize] = {};
char g_vaultConfirm[kPasswordBufferSize] = {};
bool g_scanRequested = false;
bool g_focusSearch = true;
bool g_selectSearchText = false;

namespace {

// Length of the longest prefix of `text` of at most `limit` bytes that does
// not end inside a UTF-8 sequence.
size_t utf8PrefixLength(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  size_t length = limit;
  // Step back over continuation bytes (10xxxxxx) to the lead byte, and drop
  // the sequence that the limit would cut.
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return length;
}

}  // namespace

void copyToBuffer(const std::string& text, char* buffer, size_t size) {
  if (size == 0) return;
  const size_t length = utf8PrefixLength(text, size - 1);
  std::memcpy(buffer, text.data(), length);
  std::memset(buffer + length, 0, size - length);
}

void setRoot(const NativeString& root) {
  g_root = root;
  copyToBuffer(nativeToUtf8(root), g_rootUtf8, sizeof g_rootUtf8);
}

void rootTextEdited() { g_root = utf8ToNative(g_rootUtf8); }

void wipeBytes(void* data, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void resetAppState() {
  closeData();
  resetWatchControl();
  closeFolderChooser();
  g_folderBrowser = FolderBrowser();
  g_indexLock.release();
  g_state.running = false;
  g_state.cancelRequested = false;
  g_state.scanned = 0;
  g_state.indexed = 0;
  g_state.startedAt = 0;
  g_state.finishedAt = 0;
  g_state.setMessage(std::string());
  // A Vault cannot drop its key any other way without deleting files.
  std::destroy_at(&g_vault);
  std::construct_at(&g_vault);
  g_dataReady = false;
  g_fileCount = 0;
  g_lastCountUpdate = 0;
  g_dbPath.clear();
  setRoot(NativeString());
  g_skipSystem = true;
  g_extractContent = true;
  g_indexCloudContent = false;
  g_useUsn = true;
  g_isAdmin = false;
  g_error.clear();
  wipeBytes(g_search, sizeof g_search);
  g_lastQuery.clear();
  g_resultsQuery.clear();
  g_resultsComplete = true;
  g_resultsMatches = 0;
  g_resultsMatchesKnown = false;
  g_searchStartedMs = 0;
  g_hits.clear();
  g_hitMarks.clear();
  g_selected = -1;
  g_scrollToSelection = false;
  g_preview.clear();
  g_previewWorker.stop();
  g_snippetWorker.stop();
  g_previewMarks.clear();
  g_previewMatch = -1;
  g_scrollToPreviewMatch = false;
  g_previewFrom = 0;
  g_previewTextBytes = 0;
  g_kindChoice = 0;
  g_modifiedChoice = 0;
  g_sizeChoice = 0;
  g_sortOrder = ResultOrder::kRelevance;
  g_sortDescending = true;
  g_vaultEnabled = false;
  g_vaultUnlocked = true;
  g_vaultMessage.clear();
  g_showVaultSetup = false;
  wipeBytes(g_vaultPassword, sizeof g_vaultPassword);
  wipeBytes(g_vaultConfirm, sizeof g_vaultConfirm);
  g_scanRequested = false;
  g_focusSearch = true;
  g_selectSearchText = false;
  forgetMarks();
}
