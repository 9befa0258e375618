#pragma once

// The preview pane: the selected result's name, path, size, kind and date,
// "Open", "Open folder" and "Copy path", and its prepared text
// (g_preview.text). Drawn inside the main screen's "preview" child region.

void drawPreviewPane();
