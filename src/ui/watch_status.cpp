/*
 * Draws the watching checkbox and, separately, its status and notice lines, each left out while
 * its text is empty.
 */
#include "ui/watch_status.h"

#include <string>

#include <imgui.h>

#include "app/watch_control.h"
#include "ui/style.h"

void drawWatchOption() {
  ImGui::SameLine();
  // Checkbox has already flipped g_watchChanges when it returns true, so the handler runs with the
  // new value.
  if (ImGui::Checkbox("Watch for changes", &g_watchChanges)) watchChangesToggled();
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", "Keeps the index up to date while the program runs: files saved, renamed or deleted "
                            "below the indexed folders are found within a second or two.");
  }
}

void drawWatchStatusLine() {
  const std::string status = watchStatusText();
  if (!status.empty()) ImGui::TextDisabled("%s", status.c_str());
  const std::string notice = watchNoticeText();
  if (!notice.empty()) ImGui::TextColored(kErrorColour, "%s", notice.c_str());
}
