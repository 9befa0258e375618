#pragma once

// "Choose folder…": the desktop's folder chooser when it has one, else a
// folder browser that the program draws itself. Only a chosen folder
// changes the root. UI thread only.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/native_path.h"

inline constexpr const char* kChooseFolderTitle = "Choose a folder to index";
// Most subfolders one listing of the browser shows: a folder with more is
// still usable, and the list stays small enough to draw every frame.
inline constexpr size_t kMaxBrowserFolders = 10000;

// The in-app folder browser.
struct FolderBrowser {
  bool open = false;         // shown; the screen opens its popup when this turns true
  NativeString current;      // the folder shown (absolute)
  std::vector<NativeString> folders;  // its subfolders' names, sorted, links left out
  bool showHidden = false;   // list names that begin with a dot
  bool readable = true;      // the current folder could be listed
  bool truncated = false;    // more than kMaxBrowserFolders subfolders
};

extern FolderBrowser g_folderBrowser;

// "Choose folder…": shows the desktop's chooser, starting at the root when
// it is a folder (else the home folder); where none can be shown, opens the
// in-app browser there. Does nothing while a chooser is open.
void chooseFolder();

// Every frame: when the desktop's chooser has closed with a folder, makes
// it the root.
void pollFolderChooser();

// True while the desktop's chooser is open.
bool folderChooserOpen();

// Closes an open desktop chooser as though cancelled (at exit).
void closeFolderChooser();

// The browser's actions.
void openFolderBrowser(const NativeString& start);
void browseTo(const NativeString& folder);
void browseInto(size_t index);  // into g_folderBrowser.folders[index]
void browseUp();
void setShowHiddenFolders(bool show);
void chooseBrowsedFolder();  // the current folder becomes the root; the browser closes
void cancelFolderBrowser();

// The browser's list of the subfolders of `folder`: names of folders (not
// links), without "." and "..", hidden ones only with `showHidden`, sorted
// case-insensitively, at most `limit` (then `truncated` is set). False when
// the folder cannot be listed.
bool listSubfolders(const NativeString& folder, bool showHidden, size_t limit, std::vector<NativeString>& names,
                    bool& truncated);
