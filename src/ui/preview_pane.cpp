/*
 * Draws the selected search hit from top to bottom: name, path and info line, the action buttons
 * with the match arrows beside them, then the text in a child region that fills the remaining
 * space. It keeps no state of its own: the hit comes from selectedHit(), the text and its marks
 * from g_preview. Clicks on the three file buttons are held in locals until the end, while the
 * match arrows act at once.
 */
#include "ui/preview_pane.h"

#include <imgui.h>

#include <string>

#include "app/app_state.h"
#include "app/file_actions.h"
#include "app/preview.h"
#include "app/preview_matches.h"
#include "app/search_actions.h"
#include "ui/highlighted_text.h"
#include "ui/style.h"

namespace {

// Plain text wrapped at the region's right edge, in `colour`.
void wrappedText(const std::string& text, ImGuiCol colour) {
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(colour));
  ImGui::PushTextWrapPos(0.0f);
  // Passed as a range, not as a format, so a "%" in a path is drawn as it stands.
  ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// "previous / next match" and "3 of 17", on the buttons' line, when the
// preview holds matches.
void drawMatchControls() {
  const std::string count = previewMatchText();
  if (count.empty()) return;
  ImGui::SameLine();
  if (ImGui::ArrowButton("##previous match", ImGuiDir_Up)) previousPreviewMatch();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Previous match");
  ImGui::SameLine();
  if (ImGui::ArrowButton("##next match", ImGuiDir_Down)) nextPreviewMatch();
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Next match");
  ImGui::SameLine();
  // The count was read before the arrows were handled, so a click shows here from the next frame
  // on.
  ImGui::TextDisabled("%s", count.c_str());
}

}  // namespace

void drawPreviewPane() {
  const SearchHit* hit = selectedHit();
  if (!hit) {
    ImGui::TextDisabled("Select a file to preview.");
    return;
  }
  ImGui::PushStyleColor(ImGuiCol_Text, kAccentColour);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(hit->name.c_str(), hit->name.c_str() + hit->name.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
  wrappedText(hit->path, ImGuiCol_TextDisabled);
  ImGui::TextDisabled("%s", previewInfoLine(hit->size, hit->kind, hit->modified).c_str());

  // The actions run once the pane is drawn, so a frame shows one state.
  const bool open = ImGui::Button("Open");
  ImGui::SameLine();
  const bool openFolder = ImGui::Button("Open folder");
  ImGui::SameLine();
  const bool copyPath = ImGui::Button("Copy path");
  drawMatchControls();
  ImGui::Separator();
  const std::string note = previewWindowNote();
  if (!note.empty()) wrappedText(note, ImGuiCol_TextDisabled);

  if (ImGui::BeginChild("content", ImVec2(0, 0), /*border=*/false)) {
    if (!g_preview.text.empty()) {
      wrappedHighlightedText(g_preview.text, g_preview.marks, g_preview.match, g_preview.scrollToMatch);
    } else if (previewReading()) {
      ImGui::TextDisabled("%s", kReadingText);
    } else {
      ImGui::TextDisabled("No text preview. Metadata and names are indexed.");
    }
  }
  // Dear ImGui needs EndChild even when BeginChild returned false, hence its place outside the if.
  ImGui::EndChild();

  if (open) openHit();
  if (openFolder) openHitFolder();
  if (copyPath) copyHitPath();
}
