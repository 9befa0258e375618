#pragma once

// A Dear ImGui context without a window, as the library's own CI runs it:
// the program's settings, style and font, a display size, a built font
// atlas, and frames of the program's user interface. Each frame's text is
// captured through the library's log, so tests see what was drawn.

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <string>

#include "ui/frame.h"
#include "ui/style.h"

class HeadlessUi {
 public:
  explicit HeadlessUi(ImVec2 displaySize = ImVec2(1280, 820)) {
    IMGUI_CHECKVERSION();
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    applySettings(io);
    applyStyle(ImGui::GetStyle());
    fontLoaded_ = loadInterfaceFont(io);
    io.DisplaySize = displaySize;
    io.DeltaTime = 1.0f / 60.0f;
    // Keyboard navigation needs a key map: each of the library's keys at
    // its own index (below any letter's ASCII code, which a platform layer
    // uses for letters).
    for (int key = 0; key < ImGuiKey_COUNT; ++key) io.KeyMap[key] = key;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~HeadlessUi() { ImGui::DestroyContext(context_); }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  bool fontLoaded() const { return fontLoaded_; }
  void setDisplaySize(ImVec2 size) { ImGui::GetIO().DisplaySize = size; }

  // Draws `count` frames of the program; returns the text of the last.
  std::string frames(int count = 3) {
    std::string text;
    for (int i = 0; i < count; ++i) text = frame();
    return text;
  }

  // Keys as the platform layer reports them: `key` (a library key, or a
  // letter's capital ASCII code) down for one frame with the modifiers,
  // then up for one more. Returns the first frame's text.
  std::string press(int key, bool ctrl = false, bool shift = false) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[key] = true;
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    const std::string text = frame();
    io.KeysDown[key] = false;
    io.KeyCtrl = false;
    io.KeyShift = false;
    frame();
    return text;
  }

  // One frame without the log, which otherwise takes the clipboard: for
  // what the program itself puts there.
  void frameWithoutLog() {
    ImGui::SetCurrentContext(context_);
    ImGui::NewFrame();
    drawFrame();
    ImGui::Render();
  }

  // What the last frame drew in `colour` inside the child region whose
  // name holds `region` ("/rows_", "/content_"): its glyphs in drawing
  // order, "|" between runs that are not side by side.
  std::string drawnIn(const char* region, const ImVec4& colour) {
    ImFont* font = ImGui::GetFont();
    const ImU32 packed = ImGui::ColorConvertFloat4ToU32(colour);
    const float scale = ImGui::GetFontSize() / font->FontSize;
    std::string out;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l) {
      const ImDrawList* list = data->CmdLists[l];
      if (!list->_OwnerName || std::string(list->_OwnerName).find(region) == std::string::npos) continue;
      const ImFontGlyph* previous = nullptr;
      ImVec2 previousPen(0, 0);
      for (int v = 0; v + 3 < list->VtxBuffer.Size; ++v) {
        const ImDrawVert& a = list->VtxBuffer[v];
        const ImDrawVert& c = list->VtxBuffer[v + 2];
        if (a.col != packed) continue;
        const ImFontGlyph* glyph = glyphAt(font, a.uv, c.uv);
        if (!glyph) continue;
        const ImVec2 pen(a.pos.x - glyph->X0 * scale, a.pos.y - glyph->Y0 * scale);
        const bool adjacent = previous && pen.y == previousPen.y &&
                              std::abs(pen.x - (previousPen.x + previous->AdvanceX * scale)) < 0.5f;
        if (previous && !adjacent) out += "|";
        appendUtf8(out, glyph->Codepoint);
        previous = glyph;
        previousPen = pen;
        v += 3;
      }
    }
    return out;
  }

  // One frame, with `typed` as keyboard input received before it.
  //
  // The library stops a log at the End of a top-level window (the main
  // window, or an open popup) and then hands it to the clipboard; so the
  // log starts inside the main window, which drawFrame appends to.
  std::string frame(const char* typed = nullptr) {
    ImGui::SetCurrentContext(context_);
    if (typed) ImGui::GetIO().AddInputCharactersUTF8(typed);
    ImGui::NewFrame();
    ImGui::SetClipboardText("");
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("Tarnwick", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings);
    ImGui::LogToClipboard();
    drawFrame();
    ImGui::LogFinish();  // when no popup ended it
    ImGui::End();
    std::string text = ImGui::GetClipboardText();
    ImGui::Render();
    return text;
  }

 private:
  static const ImFontGlyph* glyphAt(ImFont* font, ImVec2 uv0, ImVec2 uv1) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Visible && glyph.U0 == uv0.x && glyph.V0 == uv0.y && glyph.U1 == uv1.x && glyph.V1 == uv1.y) {
        return &glyph;
      }
    }
    return nullptr;
  }

  static void appendUtf8(std::string& out, unsigned int c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  ImGuiContext* context_ = nullptr;
  bool fontLoaded_ = false;
};
