#include "ui/search_keys.h"

#include <imgui_internal.h>

#include "app/app_state.h"
#include "app/file_actions.h"
#include "app/search_actions.h"

namespace {

// Letter keys by their index in the library's key array: both platform
// layers (GLFW's key codes, Windows' virtual keys) index a letter by its
// capital ASCII code.
constexpr int kKeyF = 'F';
constexpr int kKeyL = 'L';

bool pressed(ImGuiKey key, bool repeat) { return ImGui::IsKeyPressed(ImGui::GetKeyIndex(key), repeat); }

}  // namespace

int searchBoxCallback(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackHistory) {
    int* rows = static_cast<int*>(data->UserData);
    if (rows) *rows += data->EventKey == ImGuiKey_UpArrow ? -1 : 1;
  } else if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways && g_searchBox.selectText) {
    data->SelectionStart = 0;
    data->SelectionEnd = data->BufTextLen;
    data->CursorPos = data->BufTextLen;
    g_searchBox.selectText = false;
  }
  return 0;
}

void handleSearchBoxKeys(bool wasActive, int rowsMoved, int pageRows) {
  if (ImGui::IsItemActive()) {
    // Page Up and Page Down are the results' here: the library's keyboard
    // navigation would otherwise take them and move the focus away.
    ImGui::GetCurrentContext()->ActiveIdUsingKeyInputMask |=
        (ImU64{1} << ImGuiKey_PageUp) | (ImU64{1} << ImGuiKey_PageDown);
  }
  if (!wasActive) return;
  const ImGuiIO& io = ImGui::GetIO();
  if (rowsMoved != 0) moveSelection(rowsMoved);
  if (pressed(ImGuiKey_PageDown, true)) moveSelection(pageRows);
  if (pressed(ImGuiKey_PageUp, true)) moveSelection(-pageRows);
  if (io.KeyCtrl && pressed(ImGuiKey_Home, true)) selectFirstHit();
  if (io.KeyCtrl && pressed(ImGuiKey_End, true)) selectLastHit();
  // Enter and Escape end the box's editing: the focus comes back to it on
  // the next frame.
  if (pressed(ImGuiKey_Enter, false) || pressed(ImGuiKey_KeyPadEnter, false)) {
    if (io.KeyCtrl) {
      openHitFolder();
    } else {
      openHit();
    }
    g_searchBox.focus = true;
  }
  if (pressed(ImGuiKey_Escape, false)) {
    clearSearchBox();
    g_searchBox.focus = true;
  }
  if (io.KeyCtrl && io.KeyShift && pressed(ImGuiKey_C, false)) copyHitPath();
}

void handleFocusKeys() {
  const ImGuiIO& io = ImGui::GetIO();
  if (!io.KeyCtrl || io.KeyShift || io.KeyAlt) return;
  // A dialog (the vault's, the folder browser) keeps the keyboard.
  if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
  if (ImGui::IsKeyPressed(kKeyF, false) || ImGui::IsKeyPressed(kKeyL, false)) {
    g_searchBox.focus = true;
    g_searchBox.selectText = true;
  }
}
