#pragma once

// A Dear ImGui context without a window, as the library's own CI runs it:
// the program's settings, style and font, a display size, a built font
// atlas, and frames of the program's user interface. Each frame's text is
// captured through the library's log, so tests see what was drawn.

#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui/frame.h"
#include "ui/style.h"

class HeadlessUi {
 public:
  explicit HeadlessUi(ImVec2 displaySize = ImVec2(1280, 820)) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    applySettings(io);
    applyStyle(ImGui::GetStyle());
    fontLoaded_ = loadInterfaceFont(io);
    io.DisplaySize = displaySize;
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  }
  ~HeadlessUi() { ImGui::DestroyContext(); }
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;

  bool fontLoaded() const { return fontLoaded_; }

  // Draws `count` frames of the program; returns the text of the last.
  std::string frames(int count = 3) {
    std::string text;
    for (int i = 0; i < count; ++i) text = frame();
    return text;
  }

  // One frame, with `typed` as keyboard input received before it.
  std::string frame(const char* typed = nullptr) {
    if (typed) ImGui::GetIO().AddInputCharactersUTF8(typed);
    ImGui::NewFrame();
    ImGui::LogToBuffer();
    drawFrame();
    std::string text = ImGui::GetCurrentContext()->LogBuffer.c_str();
    ImGui::LogFinish();
    ImGui::Render();
    return text;
  }

 private:
  bool fontLoaded_ = false;
};
