#pragma once

// The keyboard of the search box: with the box focused, Down/Up, Page
// Down/Page Up and Ctrl+Home/Ctrl+End move through the results (keeping the
// selection in view and previewing it), Enter opens the selected file,
// Ctrl+Enter its folder, Ctrl+Shift+C copies its path and Escape empties
// the box; Ctrl+F or Ctrl+L from anywhere put the focus in the box with
// its text selected. The mouse works as before.

#include <imgui.h>

// The one-line hint of these keys.
inline constexpr const char* kSearchKeysHint =
    "Up/Down select  \xC2\xB7  Enter open  \xC2\xB7  Ctrl+Enter folder  \xC2\xB7  Ctrl+Shift+C copy path  \xC2\xB7  "
    "Esc clear";
// The search box's tooltip: the keys and the filter words.
inline constexpr const char* kSearchBoxTooltip =
    "Every word must match the start of a word in a file's name, path or text.\n"
    "Filter words: kind:pdf  ext:docx  modified:7d  size:>10mb  in:/path/to/folder\n"
    "Up/Down, Page Up/Down, Ctrl+Home/End: select a result.  Enter: open it.  Ctrl+Enter: open its folder.\n"
    "Ctrl+Shift+C: copy its path.  Esc: clear.  Ctrl+F or Ctrl+L: back to this box.";

// The search box's flags and callback: Up and Down reach the callback
// (whose user data is an int that counts the rows to move), and the box's
// text is selected when g_searchBox.selectText asks for it.
inline constexpr ImGuiInputTextFlags kSearchBoxFlags =
    ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
int searchBoxCallback(ImGuiInputTextCallbackData* data);

// Right after the search box: acts on this frame's keys when the box had
// the focus at the frame's start (`wasActive`). `rowsMoved` is what the
// callback counted; `pageRows` is how many rows Page Down moves.
void handleSearchBoxKeys(bool wasActive, int rowsMoved, int pageRows);

// Once a frame, before the search box: Ctrl+F and Ctrl+L.
void handleFocusKeys();
