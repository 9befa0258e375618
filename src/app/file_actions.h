#pragma once

// The preview pane's actions on the selected result. UI thread only.

#include <string>

#include "platform/native_path.h"

// "Open" and a double click on a row: opens the selected file with its
// default application. Nothing happens without a selection; a failed launch
// shows nothing.
void openHit();

// "Open folder": opens the folder that holds the selected file.
void openHitFolder();

// "Copy path": puts the selected file's path on the clipboard (as UTF-8
// text; bytes that are not UTF-8 become U+FFFD). Needs a Dear ImGui context.
void copyHitPath();

// The folder of `path`: everything before its last separator ("/" for a
// file directly in the root), or the whole path when it has none.
NativeString folderOfPath(const NativeString& path);
