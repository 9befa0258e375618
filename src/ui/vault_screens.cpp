#include "ui/vault_screens.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "app/vault_actions.h"
#include "platform/secure_memory.h"
#include "ui/style.h"

namespace {

constexpr const char* kSetupTitle = "Set vault password";
const ImVec2 kCardPosition{60, 60};
const ImVec2 kCardSize{480, 300};
constexpr float kCardFieldWidth = 440.0f;
constexpr float kDialogFieldWidth = 360.0f;

// Password boxes: masked, and without an undo history, which would keep
// typed characters.
constexpr ImGuiInputTextFlags kPasswordFlags = ImGuiInputTextFlags_Password | ImGuiInputTextFlags_NoUndoRedo;

// The library keeps its own copy of the text of the last edited box; once
// a password has been used, wipe it too. Never while a box is being edited.
void forgetTypedPassword() {
  ImGuiContext& context = *ImGui::GetCurrentContext();
  ImGuiInputTextState& state = context.InputTextState;
  if (state.ID != 0 && state.ID == context.ActiveId) return;
  if (!state.TextW.empty()) wipeMemory(state.TextW.Data, static_cast<size_t>(state.TextW.Size) * sizeof(ImWchar));
  if (!state.TextA.empty()) wipeMemory(state.TextA.Data, static_cast<size_t>(state.TextA.Size));
  if (!state.InitialTextA.empty()) wipeMemory(state.InitialTextA.Data, static_cast<size_t>(state.InitialTextA.Size));
  // The boxes keep no undo history, but the editor still records the typed
  // characters for it.
  wipeMemory(state.Stb.undostate.undo_char, sizeof state.Stb.undostate.undo_char);
  state.CurLenW = 0;
  state.CurLenA = 0;
}

// The message, wrapped within `width` pixels of the left edge: a reason
// can take more than one line.
void messageLine(float width) {
  if (g_vaultScreen.message.empty()) return;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  ImGui::TextColored(kMessageColour, "%s", g_vaultScreen.message.c_str());
  ImGui::PopTextWrapPos();
}

}  // namespace

void drawVaultScreen() {
  ImGui::SetCursorPos(kCardPosition);
  if (ImGui::BeginChild("vault-card", kCardSize, /*border=*/true)) {
    ImGui::TextColored(kAccentColour, "Tarnwick vault");
    ImGui::TextDisabled("Your index is encrypted. Enter the vault password.");
    ImGui::Spacing();
    ImGui::SetNextItemWidth(kCardFieldWidth);
    // The password box has the keyboard as soon as the screen shows.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    // Enter in the box unlocks, as the button does.
    const bool entered = ImGui::InputTextWithHint("##vault-password", "Vault password", g_vaultScreen.password,
                                                  sizeof g_vaultScreen.password,
                                                  kPasswordFlags | ImGuiInputTextFlags_EnterReturnsTrue);
    const bool unlock = ImGui::Button("Unlock", ImVec2(kCardFieldWidth, 0)) || entered;
    messageLine(kCardFieldWidth);
    ImGui::Spacing();
    const bool reset = ImGui::Button("Forgot password? Reset index");
    if (unlock) {
      unlockVault();
      forgetTypedPassword();
    }
    if (reset) {
      resetVault();
      forgetTypedPassword();
    }
  }
  ImGui::EndChild();
}

void drawVaultWorking() {
  ImGui::SetCursorPos(kCardPosition);
  if (ImGui::BeginChild("vault-working", kCardSize, /*border=*/true)) {
    ImGui::TextColored(kAccentColour, "Tarnwick vault");
    ImGui::Spacing();
    ImGui::TextUnformatted(g_vaultScreen.working != nullptr ? g_vaultScreen.working : "");
  }
  ImGui::EndChild();
}

void drawVaultSetupModal() {
  if (g_vaultScreen.showSetup) {
    ImGui::OpenPopup(kSetupTitle);
    g_vaultScreen.showSetup = false;
  }
  if (!ImGui::BeginPopupModal(kSetupTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  // While the index is being encrypted the dialog stays, says so, and takes
  // nothing.
  const bool working = g_vaultScreen.working != nullptr;
  if (working) ImGui::BeginDisabled();
  ImGui::TextDisabled("The index will be encrypted with this password.");
  ImGui::SetNextItemWidth(kDialogFieldWidth);
  // The first box has the keyboard as soon as the dialog opens.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  ImGui::InputTextWithHint("##new-vault", "Password", g_vaultScreen.password, sizeof g_vaultScreen.password,
                           kPasswordFlags);
  ImGui::SetNextItemWidth(kDialogFieldWidth);
  // Enter in the second box sets the password, as the button does.
  const bool entered = ImGui::InputTextWithHint("##confirm-vault", "Confirm password", g_vaultScreen.confirm,
                                                sizeof g_vaultScreen.confirm,
                                                kPasswordFlags | ImGuiInputTextFlags_EnterReturnsTrue);
  if (working) {
    ImGui::TextUnformatted(g_vaultScreen.working);
  } else {
    messageLine(kDialogFieldWidth);
  }
  if (ImGui::Button("Set password") || entered) {
    setVaultPassword();
    forgetTypedPassword();
  }
  ImGui::SameLine();
  // Escape cancels, as in the folder browser; like the buttons, not while
  // the index is being encrypted.
  const bool escape = !working && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));
  if (ImGui::Button("Cancel") || escape) {
    cancelVaultSetup();
    forgetTypedPassword();
    ImGui::CloseCurrentPopup();
  }
  if (working) ImGui::EndDisabled();
  ImGui::EndPopup();
}
