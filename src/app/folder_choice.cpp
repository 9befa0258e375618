/*
 * Picks the folder to index by one of two routes that both end in setRoot. chooseFolder tries the
 * desktop's chooser, whose answer pollFolderChooser collects in a later call, and otherwise opens
 * the in-app browser. Each move in that browser goes through browseTo, which replaces the current
 * folder and lists its subfolders anew in g_folderBrowser, so an index into the earlier list no
 * longer holds.
 */
#include "app/folder_choice.h"

#include <algorithm>
#include <type_traits>

#include "app/app_state.h"
#include "platform/absolute_path.h"
#include "platform/dir_list.h"
#include "platform/env.h"
#include "platform/folder_chooser.h"
#include "platform/fs.h"

FolderBrowser g_folderBrowser;

namespace {

FolderChooser g_folderChooser;

NativeChar foldAscii(NativeChar c) { return c >= 'A' && c <= 'Z' ? static_cast<NativeChar>(c - 'A' + 'a') : c; }

// Case-insensitive (ASCII) order, ties broken by the bytes themselves.
bool lessFolded(const NativeString& a, const NativeString& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned: where NativeChar is signed, bytes from 0x80 up would otherwise sort
    // before the ASCII letters.
    const auto x = static_cast<std::make_unsigned_t<NativeChar>>(foldAscii(a[i]));
    const auto y = static_cast<std::make_unsigned_t<NativeChar>>(foldAscii(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  // Reached only when the folded names are equal: "Docs" comes before "docs", as 'D' is the
  // smaller byte.
  return a < b;
}

// Where a chooser starts: the root when it is a folder, else the home
// folder, else the file-system root.
NativeString startFolder() {
  if (!g_scanChoices.root.empty()) {
    const NativeString root = absolutePath(g_scanChoices.root);
    if (isDirectory(root)) return root;
  }
  const NativeString home = homeFolder();
  if (!home.empty() && isDirectory(home)) return home;
  return NativeString(1, kPathSeparator);
}

}  // namespace

void chooseFolder() {
  if (g_folderChooser.isOpen() || g_folderBrowser.open) return;
  const NativeString start = startFolder();
  // A desktop chooser that is available but fails to open also leads on to the browser.
  if (FolderChooser::available() && g_folderChooser.open(start, kChooseFolderTitle)) return;
  openFolderBrowser(start);
}

void pollFolderChooser() {
  if (!g_folderChooser.isOpen() || g_folderChooser.poll()) return;
  if (!g_folderChooser.result().empty()) setRoot(g_folderChooser.result());
}

bool folderChooserOpen() { return g_folderChooser.isOpen(); }

void closeFolderChooser() { g_folderChooser.close(); }

bool listSubfolders(const NativeString& folder, bool showHidden, size_t limit, std::vector<NativeString>& names,
                    bool& truncated) {
  names.clear();
  truncated = false;
  DirectoryListing listing(folder, /*followFinalLink=*/true);
  if (!listing.isOpen()) return false;
  DirEntry entry;
  while (listing.next(entry)) {
    if (entry.kind != EntryKind::Directory) continue;
    if (!showHidden && !entry.name.empty() && entry.name.front() == '.') continue;
    // Tested before the name is added: with a limit of 2, exactly two folders leave truncated
    // false, and a third sets it.
    if (names.size() >= limit) {
      truncated = true;
      break;
    }
    names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end(), lessFolded);
  return true;
}

void browseTo(const NativeString& folder) {
  g_folderBrowser.current = folder;
  g_folderBrowser.readable =
      listSubfolders(folder, g_folderBrowser.showHidden, kMaxBrowserFolders, g_folderBrowser.folders,
                     g_folderBrowser.truncated);
}

void openFolderBrowser(const NativeString& start) {
  g_folderBrowser.open = true;
  browseTo(start);
}

void browseInto(size_t index) {
  if (index >= g_folderBrowser.folders.size()) return;
  browseTo(joinPath(g_folderBrowser.current, g_folderBrowser.folders[index]));
}

void browseUp() {
  const NativeString parent = parentPath(g_folderBrowser.current);
  // With no parent to go to, the browser stays where it is and nothing is listed again.
  if (parent.empty() || parent == g_folderBrowser.current) return;
  browseTo(parent);
}

void setShowHiddenFolders(bool show) {
  g_folderBrowser.showHidden = show;
  // Hidden names are left out while listing, so a changed setting needs the folder read again.
  browseTo(g_folderBrowser.current);
}

void chooseBrowsedFolder() {
  if (!g_folderBrowser.open) return;
  setRoot(g_folderBrowser.current);
  cancelFolderBrowser();
}

void cancelFolderBrowser() {
  g_folderBrowser.open = false;
  g_folderBrowser.folders.clear();
  g_folderBrowser.truncated = false;
}
