#pragma once

// The in-app folder browser, a modal dialog used where the desktop has no
// folder chooser of its own: the current folder, "Up", "Home", its
// subfolders (a click goes into one), "Choose this folder" and "Cancel".

void drawFolderBrowser();
