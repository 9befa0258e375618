#include "extract/xml_text.h"

#include <array>

namespace {

struct Entity {
  std::string_view name;
  char replacement;
};

// Decoded in this order: "&amp;lt;" therefore ends up as "<".
constexpr std::array<Entity, 5> kEntities = {{
    {"&amp;", '&'},
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&quot;", '"'},
    {"&apos;", '\''},
}};

// Replaces every occurrence of `entity`, searching on after each
// replacement, in one pass (a replaced character never starts a new match).
std::string replaceEntity(const std::string& text, const Entity& entity) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  while (true) {
    const size_t at = text.find(entity.name, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out.push_back(entity.replacement);
    from = at + entity.name.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

bool isXmlSpace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

}  // namespace

bool XmlTextBuilder::feed(std::string_view bytes) {
  if (full()) return false;
  // One byte at a time: text only grows up to maxLen_ + 1, so the appends
  // are bounded, and markup is passed over cheaply. Whitespace is folded
  // as it comes, and a tag counts as whitespace: the text held is what the
  // result will be (but for entities), so the limit is met by text, never
  // by markup.
  for (const char c : bytes) {
    if (c == '<') {
      inTag_ = true;
      spacePending_ = true;
    } else if (c == '>') {
      inTag_ = false;  // a '>' outside a tag is dropped as well
    } else if (inTag_) {
      continue;
    } else if (isXmlSpace(c)) {
      spacePending_ = true;
    } else {
      if (spacePending_) text_.push_back(' ');
      spacePending_ = false;
      text_.push_back(c);
      if (full()) return false;  // the walk stops one byte past maxLen_
    }
  }
  return true;
}

std::string XmlTextBuilder::finish() {
  // A stop at the limit leaves no space pending: only text ends the walk.
  if (spacePending_) text_.push_back(' ');
  spacePending_ = false;
  std::string text = std::move(text_);
  text_.clear();
  // Entities hold no whitespace and decode to none: decoding them after
  // the folding gives what decoding them before it would.
  for (const Entity& entity : kEntities) text = replaceEntity(text, entity);
  if (text.size() > maxLen_) text.resize(static_cast<size_t>(maxLen_));
  return text;
}
