#pragma once

// Requests to end the process from outside: Ctrl-C in a terminal (SIGINT),
// SIGTERM (kill, shutdown) and, when asked for, SIGHUP (logout). The handler
// only records the signal; the program polls and shuts down on its own
// thread, so every close step (cancel a scan, lock the vault) still runs.

// Installs the handlers. Safe to call more than once.
void installTerminationHandlers(bool includeHangup);

// The first termination signal received since start (or the last reset),
// 0 when none.
int terminationSignal();

// Forgets a received signal (tests).
void resetTerminationSignal();
