/*
 * Shows g_folderBrowser as a modal dialog and turns clicks into calls that act on it. Each frame
 * first brings the popup in line with the open flag, then draws the path, the buttons and the list
 * while only noting what was pressed, and acts on those notes at the end.
 */
#include "ui/folder_browser.h"

#include <string>

#include <imgui.h>

#include "app/folder_choice.h"
#include "common/text.h"
#include "platform/env.h"
#include "ui/style.h"

namespace {

const ImVec2 kDialogSize{640, 480};

// Draws the list and returns the index of the folder clicked, or -1.
int drawFolderList() {
  int clicked = -1;
  // Tested before the empty list, so that a folder that cannot be read is not said to hold no
  // folders.
  if (!g_folderBrowser.readable) {
    ImGui::TextColored(kErrorColour, "This folder cannot be read.");
    return clicked;
  }
  if (g_folderBrowser.folders.empty()) {
    ImGui::TextDisabled("No folders here.");
    return clicked;
  }
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(g_folderBrowser.folders.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      ImGui::PushID(i);
      const float rowX = ImGui::GetCursorPosX();
      if (ImGui::Selectable("##folder")) clicked = i;
      ImGui::SameLine(rowX);
      // This converted name is for display only: a click is reported by the folder's index, not by
      // its text.
      const std::string name = sanitizeUtf8(nativeToUtf8(g_folderBrowser.folders[static_cast<size_t>(i)])) + "/";
      ImGui::TextUnformatted(name.c_str(), name.c_str() + name.size());
      ImGui::PopID();
    }
  }
  if (g_folderBrowser.truncated) {
    ImGui::TextDisabled("Only the first %zu folders are shown.", kMaxBrowserFolders);
  }
  return clicked;
}

}  // namespace

void drawFolderBrowser() {
  if (g_folderBrowser.open && !ImGui::IsPopupOpen(kChooseFolderTitle)) ImGui::OpenPopup(kChooseFolderTitle);
  ImGui::SetNextWindowSize(kDialogSize, ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(kChooseFolderTitle, nullptr, ImGuiWindowFlags_NoSavedSettings)) return;
  // The flag was cleared while the popup was still up: close it, and still pair EndPopup with the
  // begin call that succeeded.
  if (!g_folderBrowser.open) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return;
  }

  const std::string current = sanitizeUtf8(nativeToUtf8(g_folderBrowser.current));
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(current.c_str(), current.c_str() + current.size());
  ImGui::PopTextWrapPos();
  const bool up = ImGui::Button("Up");
  ImGui::SameLine();
  const bool home = ImGui::Button("Home");
  ImGui::SameLine();
  // A copy, so the checkbox leaves the state alone and setShowHiddenFolders gets the new value.
  bool showHidden = g_folderBrowser.showHidden;
  const bool hiddenToggled = ImGui::Checkbox("Show hidden folders", &showHidden);

  // The list takes the height that the buttons below leave.
  const float footer = ImGui::GetFrameHeightWithSpacing() + ImGui::GetStyle().ItemSpacing.y;
  int clicked = -1;
  if (ImGui::BeginChild("folders", ImVec2(0, -footer), /*border=*/true)) clicked = drawFolderList();
  // Needed whatever BeginChild returned, unlike EndPopup, which is due only after a true result.
  ImGui::EndChild();

  const bool choose = ImGui::Button("Choose this folder");
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape));

  // Navigation replaces the list, so it runs after the list was drawn.
  if (up) browseUp();
  if (home) browseTo(homeFolder());
  if (hiddenToggled) setShowHiddenFolders(showHidden);
  if (clicked >= 0) browseInto(static_cast<size_t>(clicked));
  if (choose) chooseBrowsedFolder();
  if (cancel) cancelFolderBrowser();
  // Were the open flag still set on the next call, the popup would be opened again.
  if (choose || cancel) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}
