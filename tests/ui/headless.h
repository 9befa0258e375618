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
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    applySettings(io);
    applyStyle(ImGui::GetStyle());
    fontLoaded_ = loadInterfaceFont(io);
    io.DisplaySize = displaySize;
    io.DeltaTime = 1.0f / 60.0f;
    // Keyboard navigation needs a key map; no keys are ever pressed here.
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
  ImGuiContext* context_ = nullptr;
  bool fontLoaded_ = false;
};
