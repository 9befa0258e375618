#pragma once

// Background work below the window: a thread that calls this runs at a
// lower priority than the program's other threads (Linux: ten nice steps
// more, for the calling thread alone; Windows: below normal), so that on a
// machine with few cores a scan or the watcher never keeps the window from
// drawing the next frame. Affects only the calling thread; a failure
// (nothing to lower further) changes nothing.
void lowerThreadPriority();
