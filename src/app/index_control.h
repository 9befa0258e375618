#pragma once

// Opening and closing the index and starting and stopping scans, over the
// application state. UI thread only.

#include <cstdint>

// Opens the index at the vault's database path and creates the indexer,
// unless it is ready already. True when the index is ready. On failure
// g_indexStatus.error says so, nothing else changes, and the next call
// tries again.
bool ensureData();

// Stops a running search (waiting for its thread), then a running scan
// (cancel, then wait until its threads have ended),
// destroys the indexer and closes the index. Safe at any time, also twice.
void closeData();

// Starts a scan of the root box's folder with the four options, unless a
// scan runs or the index is not ready. An empty root box sets
// g_indexStatus.error to "Choose a folder first." instead.
void startScan();

// "Stop": asks the running scan to end; returns at once.
void stopScan();

// True while a scan runs.
bool scanRunning();

// Starts the scan that "--scan" asked for, once the index is ready.
void startRequestedScan();

// The frame loop's recount: when the index is ready, no scan runs, a scan
// of this run has ended and more than a second has passed since the last
// recount at `nowUnixSeconds`, g_indexStatus.fileCount is counted again.
void recountIfDue(int64_t nowUnixSeconds);
