#pragma once

// The main screen: header with the file count, the root box with its
// chooser, the scan and vault buttons, the scan options, the status line,
// the search box, and the results list beside the preview pane. Drawn
// inside the full-window "Tarnwick" window while the index is ready.

void drawMainScreen();

// The tooltip of "Index cloud file contents".
inline constexpr const char* kCloudOptionTooltip =
    "Reads online-only OneDrive/Dropbox files. The provider may cache the file temporarily; Tarnwick keeps "
    "only the extracted text.";
