#pragma once

// One frame's user interface, between the library's NewFrame and Render:
// the full-window "Tarnwick" window and the screen the state calls for —
// the unlock screen while the vault is locked, else the main screen (with
// the set-password dialog and the folder browser) when the index is ready
// or can be opened now, else the error line alone (the next frame tries to
// open the index again).

void drawFrame();
