#include "ui/style.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_read.h"
#include "platform/font_lookup.h"

namespace {

// Glyphs put into the atlas: Basic Latin through Latin Extended-A, Greek and
// Cyrillic (for file names), General Punctuation, and U+FFFD, which stands
// for bytes of a name that are not UTF-8. Zero-terminated pairs.
constexpr ImWchar kGlyphRanges[] = {
    0x0020, 0x00FF,  // Basic Latin, Latin-1 Supplement
    0x0100, 0x017F,  // Latin Extended-A
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x2000, 0x206F,  // General Punctuation
    0xFFFD, 0xFFFD,  // replacement character
    0,
};

// Largest font file loaded; the usual ones are well below 10 MiB.
constexpr uint64_t kMaxFontFileBytes = 32u << 20;

// Code points the chosen font must have: what the screens' own texts use.
const std::vector<std::pair<uint32_t, uint32_t>>& requiredGlyphs() {
  static const std::vector<std::pair<uint32_t, uint32_t>> glyphs = {
      {0x0020, 0x007E},  // ASCII
      {0x00B7, 0x00B7},  // ·
      {0x2014, 0x2014},  // —
      {0x2026, 0x2026},  // …
  };
  return glyphs;
}

}  // namespace

void applyStyle(ImGuiStyle& style) {
  ImGui::StyleColorsDark(&style);
  style.WindowPadding = ImVec2(18, 16);
  style.WindowRounding = 0;
  style.ChildRounding = 10;
  style.PopupRounding = 8;
  style.FramePadding = ImVec2(10, 6);
  style.FrameRounding = 6;
  style.ItemSpacing = ImVec2(10, 8);
  style.ScrollbarRounding = 8;
  style.GrabRounding = 6;
  style.TabRounding = 6;

  ImVec4* c = style.Colors;
  c[ImGuiCol_Text] = ImVec4(0.95f, 0.97f, 1.00f, 1.00f);
  c[ImGuiCol_TextDisabled] = ImVec4(0.60f, 0.65f, 0.76f, 1.00f);
  c[ImGuiCol_WindowBg] = ImVec4(0.027f, 0.043f, 0.082f, 1.00f);
  c[ImGuiCol_ChildBg] = ImVec4(0.043f, 0.063f, 0.118f, 1.00f);
  c[ImGuiCol_PopupBg] = ImVec4(0.05f, 0.07f, 0.13f, 1.00f);
  c[ImGuiCol_Border] = ImVec4(1, 1, 1, 0.10f);
  c[ImGuiCol_FrameBg] = ImVec4(1, 1, 1, 0.05f);
  c[ImGuiCol_FrameBgHovered] = ImVec4(1, 1, 1, 0.09f);
  c[ImGuiCol_FrameBgActive] = ImVec4(1, 1, 1, 0.12f);
  c[ImGuiCol_TitleBg] = ImVec4(0.027f, 0.043f, 0.082f, 1.00f);
  c[ImGuiCol_TitleBgActive] = ImVec4(0.027f, 0.043f, 0.082f, 1.00f);
  c[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  c[ImGuiCol_ScrollbarGrab] = ImVec4(1, 1, 1, 0.16f);
  c[ImGuiCol_CheckMark] = ImVec4(0.14f, 0.84f, 0.92f, 1.00f);
  c[ImGuiCol_Button] = ImVec4(0.14f, 0.84f, 0.92f, 0.18f);
  c[ImGuiCol_ButtonHovered] = ImVec4(0.14f, 0.84f, 0.92f, 0.30f);
  c[ImGuiCol_ButtonActive] = ImVec4(0.14f, 0.84f, 0.92f, 0.42f);
  c[ImGuiCol_Header] = ImVec4(0.14f, 0.84f, 0.92f, 0.14f);
  c[ImGuiCol_HeaderHovered] = ImVec4(0.14f, 0.84f, 0.92f, 0.20f);
  c[ImGuiCol_HeaderActive] = ImVec4(0.14f, 0.84f, 0.92f, 0.26f);
}

void applySettings(ImGuiIO& io) {
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
}

bool loadInterfaceFont(ImGuiIO& io) {
  const FontFile font = findSansSerifFont(requiredGlyphs());
  if (font.path.empty()) return false;
  // Read here rather than by the library, which treats an unreadable file
  // as a programming error.
  std::string bytes;
  if (!readFilePrefix(font.path, kMaxFontFileBytes, bytes) || bytes.empty() || bytes.size() >= kMaxFontFileBytes) {
    return false;
  }
  // The atlas takes ownership of a buffer from the library's allocator.
  void* data = IM_ALLOC(bytes.size());
  std::memcpy(data, bytes.data(), bytes.size());
  ImFontConfig config;
  config.FontNo = font.index;
  return io.Fonts->AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), kFontPixels, &config, kGlyphRanges) !=
         nullptr;
}
