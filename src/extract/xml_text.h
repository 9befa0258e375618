#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The character data of one XML part, built from its bytes as they arrive
// (for example while a ZIP entry inflates), so that a huge part costs no
// more memory than the text wanted of it.
//
// Markup is removed (every tag becomes one space), the five predefined
// entities are decoded (numeric references stay as written), and each run
// of whitespace and tags (tab, line feed, carriage return, space) becomes
// one space. The result is at most `maxLen` bytes, and only text fills it:
// however many tags a part holds, the text after them is still taken up to
// that limit. Not thread-safe; one per part.
class XmlTextBuilder {
 public:
  explicit XmlTextBuilder(uint64_t maxLen) : maxLen_(maxLen) {}

  // Takes the next bytes of the part. Returns false once enough text has
  // been gathered: further bytes would not change the result.
  bool feed(std::string_view bytes);

  // The finished text. Call once, after the last feed.
  std::string finish();

 private:
  bool full() const { return text_.size() > maxLen_; }

  uint64_t maxLen_;
  std::string text_;  // markup removed and whitespace folded; entities not yet decoded
  bool inTag_ = false;
  bool spacePending_ = false;  // whitespace or a tag since the last text byte
};
