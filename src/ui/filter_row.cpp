/*
 * Draws the filter combos and the sortable results header, reading the choices in g_filters afresh
 * on each frame. The combos write a new choice straight into g_filters, and drawFilterRow reports
 * any change once, after the whole row. A sort header leaves the change to sortBy, called when its
 * own drawing is done.
 */
#include "ui/filter_row.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "app/app_state.h"
#include "app/search_actions.h"
#include "app/search_filters.h"
#include "ui/search_keys.h"
#include "ui/style.h"

namespace {

// One combo box of the row, as wide as its longest choice; true when the
// choice changed.
template <typename LabelOf>
bool choiceCombo(const char* id, int& choice, int count, LabelOf&& labelOf) {
  bool changed = false;
  float widest = 0.0f;
  // Measuring every label keeps the box from changing width with the choice. The frame height
  // added below is room for the combo's square arrow button.
  for (int i = 0; i < count; ++i) widest = std::max(widest, ImGui::CalcTextSize(labelOf(i)).x);
  ImGui::SetNextItemWidth(widest + ImGui::GetFrameHeight() + 2.0f * ImGui::GetStyle().FramePadding.x);
  if (ImGui::BeginCombo(id, labelOf(choice))) {
    for (int i = 0; i < count; ++i) {
      ImGui::PushID(i);
      // Picking the choice already in force closes the list but reports no change.
      if (ImGui::Selectable(labelOf(i), i == choice) && i != choice) {
        choice = i;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  return changed;
}

// A header to sort by: its label, selected while it is the order, with a
// triangle for the direction.
void sortHeader(const char* label, ResultOrder order) {
  const bool active = g_filters.sortOrder == order;
  const ImVec2 size = ImGui::CalcTextSize(label);
  const float arrow = ImGui::GetFontSize() * 0.9f;
  // Relevance has no direction, so even while active it gets no triangle, no extra width and no
  // offer to reverse.
  const bool directed = active && order != ResultOrder::kRelevance;
  const bool clicked =
      ImGui::Selectable(label, active, ImGuiSelectableFlags_None, ImVec2(size.x + (directed ? arrow : 0.0f), 0));
  if (ImGui::IsItemHovered()) {
    const std::string tip = directed ? "Sorted by " + sortDescription() + ". Click to reverse." : "Click to sort.";
    ImGui::SetTooltip("%s", tip.c_str());
  }
  if (directed) {
    const ImVec2 min = ImGui::GetItemRectMin();
    // At font size 20, arrow is 18: the triangle starts 3.6 past the text, within the 18 added to
    // the item's width, and 4.6 below its top.
    const ImVec2 at(min.x + size.x + arrow * 0.2f, min.y + (size.y - arrow * 0.6f) * 0.5f);
    ImGui::RenderArrow(ImGui::GetWindowDrawList(), at, ImGui::GetColorU32(kAccentColour),
                       g_filters.sortDescending ? ImGuiDir_Down : ImGuiDir_Up, 0.6f);
  }
  // Comes last, so that the tip, the width and the triangle above all show the same order within a
  // frame.
  if (clicked) sortBy(order);
}

}  // namespace

void drawFilterRow() {
  bool changed = choiceCombo("##kind", g_filters.kindChoice, kindChoiceCount(), kindChoiceLabel);
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("Only files of this kind. Documents and slides: word-processor files (doc, docx, odt, "
                      "rtf, epub, ...) and presentations.");
  }
  ImGui::SameLine();
  // Joined with |= and not ||, which would leave this combo undrawn in a frame where an earlier
  // one changed.
  changed |= choiceCombo("##modified", g_filters.modifiedChoice, static_cast<int>(std::size(kModifiedChoices)),
                         [](int i) { return kModifiedChoices[i]; });
  ImGui::SameLine();
  changed |= choiceCombo("##size", g_filters.sizeChoice, static_cast<int>(std::size(kSizeChoices)),
                         [](int i) { return kSizeChoices[i]; });
  // The keys' hint, right-aligned, where the row has room for it.
  ImGui::SameLine();
  const float free = ImGui::GetContentRegionAvail().x;
  const float hint = ImGui::CalcTextSize(kSearchKeysHint).x;
  if (free > hint) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free - hint);
    ImGui::TextDisabled("%s", kSearchKeysHint);
  } else {
    // Ends the line that the last SameLine held open, so what follows the row starts below it.
    ImGui::NewLine();
  }
  if (changed) filterRowChanged();
}

void drawResultsHeader() {
  const std::string count = resultCountText();
  ImGui::TextDisabled("%s", count.c_str());
  ImGui::SameLine();
  const float free = ImGui::GetContentRegionAvail().x;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float arrow = ImGui::GetFontSize() * 0.9f;
  // Room for one triangle is counted whatever the order, so the headers do not shift when a
  // direction appears. The labels measured here must match those drawn below.
  float width = ImGui::CalcTextSize("Sort by").x + arrow;
  for (const char* label : {"Relevance", "Name", "Modified", "Size"}) {
    width += style.ItemSpacing.x + ImGui::CalcTextSize(label).x;
  }
  if (free > width) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + free - width);
  ImGui::TextDisabled("Sort by");
  ImGui::SameLine();
  sortHeader("Relevance", ResultOrder::kRelevance);
  ImGui::SameLine();
  sortHeader("Name", ResultOrder::kName);
  ImGui::SameLine();
  sortHeader("Modified", ResultOrder::kModified);
  ImGui::SameLine();
  sortHeader("Size", ResultOrder::kSize);
  ImGui::Separator();
}
