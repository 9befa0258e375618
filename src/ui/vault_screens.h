#pragma once

// The vault's screens: the unlock screen, which replaces the main screen
// while the vault is locked, the set-password dialog over the main screen,
// and the card that replaces either while a vault operation runs.

void drawVaultScreen();
void drawVaultSetupModal();
// What the vault is doing (g_vaultScreen.working), without any control.
void drawVaultWorking();
