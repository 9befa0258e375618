#pragma once

// The vault's screens: the unlock screen, which replaces the main screen
// while the vault is locked, and the set-password dialog over the main
// screen.

void drawVaultScreen();
void drawVaultSetupModal();
