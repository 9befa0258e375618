#include "platform/folder_chooser.h"

// windows.h first: the shell headers build on it.
#include "platform/win32/win32_files.h"

#include <shlobj.h>

// On Windows the chooser is the shell's own folder picker. It is modal: it
// runs its own message loop until the user answers, so open() returns with
// the answer and the next poll() reports it.

namespace {

// Folder picker paths fit the classic limit.
constexpr size_t kPickedPathChars = MAX_PATH;

// Selects the start folder once the picker is up.
int CALLBACK onPickerEvent(HWND window, UINT message, LPARAM /*param*/, LPARAM data) {
  if (message == BFFM_INITIALIZED && data) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
  return 0;
}

}  // namespace

bool FolderChooser::available() { return true; }

bool FolderChooser::open(const NativeString& startFolder, const std::string& title) {
  if (open_) return false;
  result_.clear();
  const NativeString wideTitle = utf8ToNative(title);
  BROWSEINFOW browse{};
  // Owned by the program's active window, which the picker disables while
  // it is up: the window cannot be closed under the frame that opened it.
  browse.hwndOwner = GetActiveWindow();
  browse.lpszTitle = wideTitle.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  browse.lpfn = onPickerEvent;
  browse.lParam = startFolder.empty() ? 0 : reinterpret_cast<LPARAM>(startFolder.c_str());
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse);
  open_ = true;  // answered; poll() hands the answer over
  if (!item) return true;  // cancelled
  wchar_t path[kPickedPathChars + 1] = {};
  const BOOL gotPath = SHGetPathFromIDListW(item, path);
  CoTaskMemFree(item);
  if (gotPath == TRUE) result_ = path;
  return true;
}

bool FolderChooser::poll() {
  open_ = false;
  return false;
}

void FolderChooser::close() {
  open_ = false;
  result_.clear();
}

NativeString chosenFolderFromOutput(int exitCode, const std::string& output) {
  if (exitCode != 0) return NativeString();
  const NativeString path = utf8ToNative(output.substr(0, output.find_first_of("\r\n")));
  const bool absolute = path.size() >= 3 && ((path[1] == L':' && isPathSeparator(path[2])) ||
                                             (isPathSeparator(path[0]) && isPathSeparator(path[1])));
  return absolute ? path : NativeString();
}
