#pragma once

// The look of the program: Dear ImGui's dark style with the program's
// spacing, rounding and colours, and its font.

#include <imgui.h>

// Titles.
inline const ImVec4 kAccentColour{0.14f, 0.84f, 0.92f, 1.00f};
// The error line of the main screen.
inline const ImVec4 kErrorColour{1.00f, 0.42f, 0.42f, 1.00f};
// Messages of the vault screens.
inline const ImVec4 kMessageColour{1.00f, 0.40f, 0.40f, 1.00f};
// The back buffer's clear colour, equal to the window background.
inline const ImVec4 kClearColour{0.027f, 0.043f, 0.082f, 1.00f};

// Pixel height of the interface font.
inline constexpr float kFontPixels = 18.0f;

// The library's dark style with the program's spacing, rounding and colours.
void applyStyle(ImGuiStyle& style);

// Keyboard navigation on, and no settings file read or written.
void applySettings(ImGuiIO& io);

// Adds the system's sans-serif font at 18 pixels with the glyphs the
// screens need (Latin, general punctuation such as "·", "—" and "…", and a
// few more scripts for file names); without one, the library's built-in
// font stays. True when a font file was loaded. Call before the atlas is
// built.
bool loadInterfaceFont(ImGuiIO& io);
