#include "ui/frame.h"

#include <imgui.h>

#include "app/app_state.h"
#include "app/index_control.h"
#include "app/vault_actions.h"
#include "ui/folder_browser.h"
#include "ui/main_screen.h"
#include "ui/style.h"
#include "ui/vault_screens.h"

namespace {

constexpr ImGuiWindowFlags kMainWindowFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                              ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                                              ImGuiWindowFlags_NoBringToFrontOnFocus;

}  // namespace

void drawFrame() {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
  // The window is the client area itself: no border of its own.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("Tarnwick", nullptr, kMainWindowFlags);
  ImGui::PopStyleVar();
  if (vaultWorkRunning()) {
    // The index is closed and the vault busy with its files: nothing else
    // until the work is done. A set-password dialog stays over the card.
    drawVaultWorking();
    drawVaultSetupModal();
  } else if (g_vaultScreen.enabled && !g_vaultScreen.unlocked) {
    drawVaultScreen();
  } else if (g_indexStatus.dataReady || ensureData()) {
    startRequestedScan();
    drawMainScreen();
    drawVaultSetupModal();
    drawFolderBrowser();
  } else {
    ImGui::TextColored(kErrorColour, "%s", g_indexStatus.error.c_str());
  }
  ImGui::End();
}
