#include "ui/highlighted_text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <utility>

#include "ui/style.h"

namespace {

// A line of the wrapped preview: bytes [start, end) of its text.
struct Line {
  size_t start;
  size_t end;
};

// The wrapped lines of the preview, made again when its text or width
// changes (UI thread only, like every drawing function).
struct WrappedLayout {
  std::string text;
  float width = -1.0f;
  float fontSize = 0.0f;
  std::vector<Line> lines;
};

WrappedLayout& layout() {
  static WrappedLayout cached;
  return cached;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits `text` into lines at its newlines and, within them, where the
// library's word wrapping would break them at `width`.
std::vector<Line> wrapLines(const std::string& text, float width) {
  std::vector<Line> lines;
  ImFont* font = ImGui::GetFont();
  const float scale = ImGui::GetFontSize() / font->FontSize;
  const char* base = text.c_str();
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    size_t at = start;
    if (at == end) lines.push_back({at, at});
    while (at < end) {
      const char* cut = font->CalcWordWrapPositionA(scale, base + at, base + end, width);
      size_t next = static_cast<size_t>(cut - base);
      if (next <= at) {
        // Not even one character fits: take one anyway.
        unsigned int c = 0;
        next = at + static_cast<size_t>(ImTextCharFromUtf8(&c, base + at, base + end));
      }
      lines.push_back({at, next});
      at = next;
      while (at < end && isBlank(text[at])) ++at;  // as the library skips them
    }
    start = end + 1;
  }
  return lines;
}

// Draws bytes [from, to) of `text` at `pos` in pieces: marked parts in the
// accent colour (with a background for the current mark), the rest in
// `colour`.
void drawPieces(ImDrawList* draw, ImVec2 pos, const char* text, size_t from, size_t to,
                const std::vector<ByteSpan>& marks, int current, ImU32 colour) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const ImU32 accent = ImGui::GetColorU32(kAccentColour);
  const ImU32 background = ImGui::GetColorU32(ImGuiCol_HeaderActive);
  // The first mark that may reach into the range.
  size_t m = static_cast<size_t>(
      std::lower_bound(marks.begin(), marks.end(), from, [](const ByteSpan& mark, size_t at) { return mark.end <= at; }) -
      marks.begin());
  size_t at = from;
  const auto piece = [&](size_t end, ImU32 pieceColour, bool highlighted) {
    if (end <= at) return;
    const float width = font->CalcTextSizeA(size, FLT_MAX, 0.0f, text + at, text + end).x;
    if (highlighted) draw->AddRectFilled(pos, ImVec2(pos.x + width, pos.y + size), background);
    draw->AddText(font, size, pos, pieceColour, text + at, text + end);
    pos.x += width;
    at = end;
  };
  for (; m < marks.size() && marks[m].start < to && at < to; ++m) {
    piece(std::max(at, std::min(marks[m].start, to)), colour, false);
    piece(std::min(marks[m].end, to), accent, static_cast<int>(m) == current);
  }
  piece(to, colour, false);
}

}  // namespace

void highlightedText(std::string_view text, const std::vector<ByteSpan>& marks, const ImVec4& colour) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  const ImVec2 pos(window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
  const ImVec2 size = ImGui::CalcTextSize(begin, end, /*hide_text_after_double_hash=*/false);
  const ImRect box(pos, ImVec2(pos.x + size.x, pos.y + size.y));
  ImGui::ItemSize(size, 0.0f);
  if (!ImGui::ItemAdd(box, 0)) return;
  drawPieces(window->DrawList, pos, begin, 0, text.size(), marks, -1, ImGui::GetColorU32(colour));
  if (ImGui::GetCurrentContext()->LogEnabled) ImGui::LogRenderedText(&pos, begin, end);
}

void wrappedHighlightedText(const std::string& text, const std::vector<ByteSpan>& marks, int current,
                            bool& scrollToCurrent) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  WrappedLayout& cached = layout();
  const float width = std::max(1.0f, ImGui::GetContentRegionAvail().x);
  if (cached.width != width || cached.fontSize != ImGui::GetFontSize() || cached.text != text) {
    cached.text = text;
    cached.width = width;
    cached.fontSize = ImGui::GetFontSize();
    cached.lines = wrapLines(text, width);
  }
  const std::vector<Line>& lines = cached.lines;
  const float lineHeight = ImGui::GetTextLineHeight();
  const ImVec2 origin = ImGui::GetCursorScreenPos();

  // Only the lines inside the region's clip rectangle.
  const float top = window->ClipRect.Min.y - origin.y;
  const float bottom = window->ClipRect.Max.y - origin.y;
  const auto first = static_cast<size_t>(std::max(0.0f, top / lineHeight));
  const auto last = std::min(lines.size(), static_cast<size_t>(std::max(0.0f, bottom / lineHeight)) + 1);
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  for (size_t i = first; i < last; ++i) {
    const ImVec2 pos(origin.x, origin.y + static_cast<float>(i) * lineHeight);
    drawPieces(window->DrawList, pos, text.c_str(), lines[i].start, lines[i].end, marks, current, colour);
  }
  // The log gets the text whole, not its wrapped lines.
  if (ImGui::GetCurrentContext()->LogEnabled && !text.empty()) {
    ImGui::LogRenderedText(&origin, text.c_str(), text.c_str() + text.size());
  }
  ImGui::Dummy(ImVec2(width, static_cast<float>(lines.size()) * lineHeight));

  if (scrollToCurrent && current >= 0 && static_cast<size_t>(current) < marks.size()) {
    const size_t at = marks[static_cast<size_t>(current)].start;
    const auto line = static_cast<size_t>(
        std::upper_bound(lines.begin(), lines.end(), at, [](size_t byte, const Line& l) { return byte < l.start; }) -
        lines.begin());
    const float y = static_cast<float>(line > 0 ? line - 1 : 0) * lineHeight;
    // A third of the way down: some text before the match shows too.
    ImGui::SetScrollY(std::max(0.0f, y - ImGui::GetWindowHeight() / 3.0f));
  }
  scrollToCurrent = false;
}
