#pragma once

// The main screen's parts about watching: the "Watch for changes" box and
// the status line of the watcher. UI thread only.

// On the options row, after the other boxes.
void drawWatchOption();

// Below the scan's status line: "Watching ROOT · N changes applied" while
// the index's folders are watched, and the watch limit's advice once it is
// reached. Nothing while nothing is watched.
void drawWatchStatusLine();
