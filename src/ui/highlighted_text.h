#pragma once

// Text with some of its parts drawn in the accent colour: the query's
// matches in the results' names, paths and snippets, and in the preview.
// The text is drawn as it stands (no formatting codes, "##" and "%" are
// ordinary characters) and goes to the library's log whole, as
// TextUnformatted's does.

#include <imgui.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "index/match_spans.h"

// One line of `text` at the cursor, in `colour`, with `marks` (byte spans
// of `text`, in order; parts beyond the text are ignored) in the accent
// colour. Laid out as one item of the text's size.
void highlightedText(std::string_view text, const std::vector<ByteSpan>& marks, const ImVec4& colour);

// The wrapped, highlighted text of the preview, filling the current child
// region; only the lines on screen are drawn. The mark `current` (an index
// into `marks`, -1 for none) also gets a background. When `scrollToCurrent`
// is set, the region scrolls to show the current mark and the flag is
// cleared.
void wrappedHighlightedText(const std::string& text, const std::vector<ByteSpan>& marks, int current,
                            bool& scrollToCurrent);
