#pragma once

// The query's matches in the preview: every one highlighted, the pane
// scrolled to the current one, "previous / next match" with "3 of 17".
// When the first match of a long text lies beyond the preview cap, the
// preview is the part of the text around it. UI thread only.

#include <cstddef>
#include <cstdint>
#include <string>

// How much of the text before the first match a window around it shows.
inline constexpr size_t kPreviewLeadBytes = 2000;

// The preview of `text` for the results' query: the text itself up to
// kPreviewCap bytes; a longer one cut to its first kPreviewCap bytes plus
// the cut marker, unless its first match ends beyond that: then the
// kPreviewCap bytes from kPreviewLeadBytes before the match (from the start
// of a line when one begins shortly before), with the cut marker when text
// follows. Sets g_preview.from and g_preview.textBytes.
std::string previewOf(std::string text);

// After g_preview.text changed: its matches; the first is current and the pane
// scrolls to it.
void markPreview();

// The next or previous match becomes current (wrapping around), and the
// pane scrolls to it.
void nextPreviewMatch();
void previousPreviewMatch();

// "3 of 17"; "" without matches.
std::string previewMatchText();

// "Showing the text around the first match, from byte 123,456 of 250,000."
// when the preview is such a window; else "".
std::string previewWindowNote();

// "1,284" for 1284.
std::string groupedNumber(uint64_t value);
