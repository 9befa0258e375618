#pragma once

// The shell's own steps of the start-up and exit sequences, the close
// handler and the frame loop's housekeeping, over the application state.
// The window steps live with the window (ui/window.h). UI thread only.

#include <cstdint>

// Start-up step 1: with a vault present, deletes a plain index left over
// from an earlier run; then the vault is Locked (or there is none). When the
// plain index cannot be deleted (another process has it open), the unlock
// screen's message says so ("The index is in use by another Tarnwick
// process.").
void checkVaultAtStartup();

// Start-up steps 9 and 10: sets g_launch.dbPath, opens the index once and logs
// "DB ready count=" with its count, or sets g_indexStatus.error (the in-use
// message when another process holds the index) and logs "DB open failed".
// The index is left Not ready: the frame loop's ensureData makes it ready.
// With the vault locked the index is closed again and the empty file that
// opening created is deleted, so only the vault file remains (or the
// message says why not).
void openIndexAtStartup();

// After a lock at close has failed, the message beside "Lock vault" ends
// with this: a plain index left beside the vault is deleted at the next
// start.
inline constexpr const char* kCloseAgainMessage =
    "Close again to quit anyway; what was indexed since the last lock may be lost.";

// A close request of the window or a termination signal: from now on the
// window asks handleCloseRequest in every frame until it answers true.
void requestClose();

// True from requestClose until the window goes, or until the lock started
// for the close fails.
bool closeRequested();

// The close handler, once per frame while a close is requested (and marks
// one requested). True when the window may go now. Meanwhile frames go on
// and show the vault's work: a vault operation under way ends first; then
// the index is closed (stopping any scan) and an unlocked vault is locked
// off the UI thread ("Locking the index..."). When that lock fails the
// window stays: the close request ends, the message says why and ends with
// kCloseAgainMessage, and the next close goes without locking here (unless
// the vault has been locked and unlocked again meanwhile).
bool handleCloseRequest();

// Exit sequence steps 1 and 2: closes the index; when a vault key is held
// and a plain index is still there (the close handler did not lock it),
// locks it and logs "vault locked on exit" or "vault lock failed on exit".
// Also closes an open folder chooser and lets launched programs go on.
void runExitSteps();

// Per frame, after drawing: the result of a vault operation that has ended,
// the recount of the index, the desktop folder chooser's answer and the
// reaping of launched programs.
void runFrameTasks(int64_t nowUnixSeconds);
