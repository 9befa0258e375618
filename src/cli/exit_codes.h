#pragma once

// Exit codes of tarnwick-cli, the same for every command. 1 to 3 double as
// the vault's result codes in the `vault` commands.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoMatch = 1;       // search found nothing; vault: nothing to work on
inline constexpr int kExitVaultWrongPassword = 2;
inline constexpr int kExitVaultFailed = 3;
inline constexpr int kExitLocked = 4;        // the index is encrypted; unlock it first
inline constexpr int kExitUnreadable = 5;    // the index or a named file cannot be opened or read
inline constexpr int kExitUsage = 64;        // EX_USAGE of sysexits.h
inline constexpr int kExitSignalBase = 128;  // + signal number, as shells report it
inline constexpr int kExitInterrupted = 130; // Ctrl-C (SIGINT)
