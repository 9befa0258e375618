#include "app/app_state.h"

#include <cstring>
#include <memory>

#include "app/folder_choice.h"
#include "app/index_control.h"
#include "app/vault_actions.h"
#include "app/watch_control.h"
#include "platform/secure_memory.h"

// Definition order matters for the end of the process: g_indexer is
// destroyed before the database and the state it is bound to.
Database g_db;
SearchWorker g_searchWorker;  // destroyed (and joined) before g_db
ScanState g_state;
std::unique_ptr<Indexer> g_indexer;
Vault g_vault;
FileLock g_indexLock;
PreviewWorker g_previewWorker;
SnippetWorker g_snippetWorker;  // destroyed (and joined) before g_db

Launch g_launch;
IndexStatus g_indexStatus;
ScanChoices g_scanChoices;
SearchBox g_searchBox;
Results g_results;
PreviewPane g_preview;
ResultFilters g_filters;
VaultScreen g_vaultScreen;
Closing g_closing;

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
  g_scanChoices.root = root;
  copyToBuffer(nativeToUtf8(root), g_scanChoices.rootUtf8, sizeof g_scanChoices.rootUtf8);
}

void rootTextEdited() { g_scanChoices.root = utf8ToNative(g_scanChoices.rootUtf8); }

void resetAppState() {
  waitForVaultWork();
  closeData();
  resetWatchControl();
  closeFolderChooser();
  g_folderBrowser = FolderBrowser();
  g_indexLock.release();
  g_state.clear();
  // A Vault cannot drop its key any other way without deleting files.
  std::destroy_at(&g_vault);
  std::construct_at(&g_vault);
  g_previewWorker.stop();
  g_snippetWorker.stop();
  g_launch = {};
  g_indexStatus = {};
  g_scanChoices = {};
  // The password boxes are wiped as the vault screens wipe them.
  wipeMemory(g_vaultScreen.password, sizeof g_vaultScreen.password);
  wipeMemory(g_vaultScreen.confirm, sizeof g_vaultScreen.confirm);
  g_searchBox = {};
  g_results = {};
  g_preview = {};
  g_filters = {};
  g_vaultScreen = {};
  g_closing = {};
  forgetMarks();
}
