#include "ui/main_screen.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "app/file_actions.h"
#include "app/folder_choice.h"
#include "app/index_control.h"
#include "app/preview.h"
#include "app/search_actions.h"
#include "app/vault_actions.h"
#include "common/text.h"
#include "platform/desktop_shell.h"
#include "platform/system_features.h"
#include "platform/system_name.h"
#include "ui/filter_row.h"
#include "ui/highlighted_text.h"
#include "ui/preview_pane.h"
#include "ui/search_keys.h"
#include "ui/style.h"
#include "ui/watch_status.h"

namespace {

constexpr float kRootBoxWidth = 480.0f;
constexpr float kMinResultsWidth = 420.0f;
constexpr float kResultsShare = 0.55f;
// The meta text of a row needs this much room beyond its width, and keeps
// this much from the row's right edge.
constexpr float kMetaSlack = 10.0f;
constexpr float kMetaRightGap = 4.0f;

// Text before a result's path and snippet lines.
constexpr const char* kRowIndent = "  ";

// Rows Page Down moves: what the results region showed on the last frame.
int resultsPageRows = 10;

void drawHeader() {
  ImGui::TextColored(kAccentColour, "Tarnwick");
  ImGui::SameLine();
  ImGui::TextDisabled("file index for %s", kSystemName);
  ImGui::SameLine();
  ImGui::TextDisabled("%s  %lld files", kMiddleDot, static_cast<long long>(g_indexStatus.fileCount));
  // Quietly, where nothing moves: a search that has not answered yet.
  if (searchingMarkerDue(steadyMilliseconds())) {
    ImGui::SameLine();
    ImGui::TextDisabled("%s  %s", kMiddleDot, kSearchingText);
  }
}

void drawRootRow() {
  ImGui::SetNextItemWidth(kRootBoxWidth);
  if (ImGui::InputText("##root", g_scanChoices.rootUtf8, sizeof g_scanChoices.rootUtf8)) rootTextEdited();
  ImGui::SameLine();
  ImGui::BeginDisabled(folderChooserOpen());
  if (ImGui::Button("Choose folder\xE2\x80\xA6")) chooseFolder();
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (scanRunning()) {
    if (ImGui::Button("Stop")) stopScan();
  } else if (ImGui::Button("Start indexing")) {
    startScan();
  }
  ImGui::SameLine();
  if (g_vaultScreen.enabled) {
    if (ImGui::Button("Lock vault")) lockVault();
    // A failed lock is shown here: neither vault screen is on screen then.
    // Its reason can be longer than the row has room for: it wraps at the
    // window's edge, in a block beside the button.
    if (!g_vaultScreen.message.empty()) {
      ImGui::SameLine();
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextColored(kMessageColour, "%s", g_vaultScreen.message.c_str());
      ImGui::PopTextWrapPos();
    }
  } else if (ImGui::Button("Set vault password")) {
    requestVaultSetup();
  }
}

// The options only some systems have, each drawn only where it can work
// (elsewhere its setting keeps its default).
void drawSystemOptions() {
  if (cloudPlaceholdersAvailable()) {
    ImGui::SameLine();
    ImGui::Checkbox("Index cloud file contents", &g_scanChoices.indexCloudContent);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", kCloudOptionTooltip);
  }
  if (!ntfsFastScanAvailable()) return;
  ImGui::SameLine();
  ImGui::Checkbox("Fast NTFS (admin)", &g_scanChoices.useUsn);
  // Only where the system can restart a program with administrator rights
  // (not on Linux).
  if (g_scanChoices.useUsn && !g_launch.isAdmin && elevatedRestartAvailable()) {
    ImGui::SameLine();
    ImGui::TextDisabled("needs administrator");
    ImGui::SameLine();
    if (ImGui::Button("Restart as admin")) restartElevated();
  }
}

void drawOptionsRow() {
  ImGui::Checkbox("Skip system/junk", &g_scanChoices.skipSystem);
  ImGui::SameLine();
  ImGui::Checkbox("Read text content", &g_scanChoices.extractContent);
  drawSystemOptions();
  drawWatchOption();
}

void drawStatusLine() {
  if (g_state.running && g_state.completingText && g_state.startedAt == 0) {
    // Only the full-text table is completed: no scan to count.
    ImGui::TextDisabled("%s", kCompletingTextMessage);
  } else if (g_state.running) {
    ImGui::Text("Scanning  %lld files %s %lld indexed", static_cast<long long>(g_state.scanned.load()), kMiddleDot,
                static_cast<long long>(g_state.indexed.load()));
    const std::string message = g_state.copyMessage();
    if (!message.empty()) {
      ImGui::SameLine();
      ImGui::TextDisabled("%s %s", kMiddleDot, message.c_str());
    }
  } else if (g_state.finishedAt > 0) {
    ImGui::Text("Done  %lld scanned %s %lld indexed %s %lld s", static_cast<long long>(g_state.scanned.load()),
                kMiddleDot, static_cast<long long>(g_state.indexed.load()), kMiddleDot,
                static_cast<long long>(g_state.finishedAt.load() - g_state.startedAt.load()));
  } else if (!g_indexStatus.error.empty()) {
    ImGui::TextColored(kErrorColour, "%s", g_indexStatus.error.c_str());
  }
}

void drawSearchBox() {
  handleFocusKeys();
  ImGui::SetNextItemWidth(-FLT_MIN);
  if (g_searchBox.focus) {
    ImGui::SetKeyboardFocusHere();
    g_searchBox.focus = false;
  }
  const bool wasActive = ImGui::GetActiveID() == ImGui::GetID("##search");
  int rowsMoved = 0;
  if (ImGui::InputTextWithHint("##search", "Search names and contents\xE2\x80\xA6", g_searchBox.text,
                               sizeof g_searchBox.text, kSearchBoxFlags, searchBoxCallback, &rowsMoved)) {
    searchEdited();
  }
  if (ImGui::IsItemHovered() && !ImGui::IsItemActive()) ImGui::SetTooltip("%s", kSearchBoxTooltip);
  handleSearchBoxKeys(wasActive, rowsMoved, resultsPageRows);
  pollSearch();
  clearResultsWhenEmpty();
  pollPreview();
}

// `marks` moved by `offset` bytes, for a text drawn after a prefix.
std::vector<ByteSpan> shifted(const std::vector<ByteSpan>& marks, size_t offset) {
  std::vector<ByteSpan> out;
  out.reserve(marks.size());
  for (const ByteSpan& mark : marks) out.push_back({mark.start + offset, mark.end + offset});
  return out;
}

// The row's path, and under it the snippet of a hit found by its text,
// with the query's words in the accent colour.
void drawRowLines(const SearchHit& hit, const HitMarks* marks) {
  const size_t indent = std::char_traits<char>::length(kRowIndent);
  const ImVec4 disabled = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
  highlightedText(kRowIndent + hit.path, marks ? shifted(marks->path, indent) : std::vector<ByteSpan>(), disabled);
  if (marks && marks->snippetReady && !marks->snippet.empty()) {
    highlightedText(kRowIndent + marks->snippet.text, shifted(marks->snippet.marks, indent),
                    ImGui::GetStyleColorVec4(ImGuiCol_Text));
  }
}

void drawResultRow(int index) {
  const SearchHit& hit = g_results.hits[static_cast<size_t>(index)];
  const HitMarks* marks =
      static_cast<size_t>(index) < g_results.marks.size() ? &g_results.marks[static_cast<size_t>(index)] : nullptr;
  ImGui::PushID(index);
  // The name is drawn as plain text over an unlabelled selectable: a file
  // name may hold "##" or "%", which a label would interpret.
  const float rowX = ImGui::GetCursorPosX();
  const ImVec2 rowTop = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable("##hit", g_results.selected == index, ImGuiSelectableFlags_AllowDoubleClick);
  const bool doubleClicked = clicked && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
  ImGui::SameLine(rowX);
  highlightedText(hit.name, marks ? marks->name : std::vector<ByteSpan>(), ImGui::GetStyleColorVec4(ImGuiCol_Text));

  ImGui::SameLine();
  const std::string meta = formatSize(hit.size) + "  " + kMiddleDot + "  " + hit.kind;
  const float freeWidth = ImGui::GetContentRegionAvail().x;
  const float metaWidth = ImGui::CalcTextSize(meta.c_str()).x;
  if (freeWidth > metaWidth + kMetaSlack) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + freeWidth - metaWidth - kMetaRightGap);
    ImGui::TextDisabled("%s", meta.c_str());
  } else {
    ImGui::NewLine();  // no room: the path still goes on the next line
  }
  drawRowLines(hit, marks);
  if (g_results.scrollToSelection && index == g_results.selected) {
    ImGui::ScrollToBringRectIntoView(ImGui::GetCurrentWindow(), ImRect(rowTop, ImGui::GetItemRectMax()));
    g_results.scrollToSelection = false;
  }
  ImGui::PopID();

  if (clicked) {
    selectHit(index);
    if (doubleClicked) openHit();
  }
}

void drawResults() {
  if (g_results.hits.empty()) {
    // "No results." only once the box's own query has answered with none.
    if (g_searchBox.text[0] == '\0') {
      ImGui::TextDisabled("%s", "Index a folder, then search everything.");
    } else if (g_results.query == g_searchBox.text && g_results.complete && !searchInProgress()) {
      ImGui::TextDisabled("%s", resultsQueryHasWords() ? "No results."
                                                       : "Type a word to search for: filters narrow what words find.");
    } else if (searchingMarkerDue(steadyMilliseconds())) {
      ImGui::TextDisabled("%s", kSearchingText);
    }
    return;
  }
  drawResultsHeader();
  // Two lines a row, the usual case: Page Down moves by what fits.
  const float rowHeight = 2.0f * ImGui::GetTextLineHeightWithSpacing();
  resultsPageRows = std::max(1, static_cast<int>(ImGui::GetContentRegionAvail().y / rowHeight) - 1);
  if (ImGui::BeginChild("rows")) {
    // Every row is laid out (at most kMaxResults); a click may replace the
    // list, so the loop re-checks its size.
    for (int i = 0; static_cast<size_t>(i) < g_results.hits.size(); ++i) drawResultRow(i);
  }
  ImGui::EndChild();
}

void drawResultsAndPreview() {
  const float available = ImGui::GetContentRegionAvail().x;
  const float resultsWidth = std::max(kMinResultsWidth, kResultsShare * available);
  if (ImGui::BeginChild("results", ImVec2(resultsWidth, 0), /*border=*/true)) drawResults();
  ImGui::EndChild();
  ImGui::SameLine();
  if (ImGui::BeginChild("preview", ImVec2(0, 0), /*border=*/true)) drawPreviewPane();
  ImGui::EndChild();
}

}  // namespace

void drawMainScreen() {
  drawHeader();
  ImGui::Separator();
  drawRootRow();
  ImGui::Spacing();
  drawOptionsRow();
  drawStatusLine();
  drawWatchStatusLine();
  ImGui::Spacing();
  drawSearchBox();
  drawFilterRow();
  ImGui::Separator();
  drawResultsAndPreview();
}
