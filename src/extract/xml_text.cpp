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

std::string foldWhitespace(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inSpace = false;
  for (const char c : text) {
    if (isXmlSpace(c)) {
      if (!inSpace) out.push_back(' ');
      inSpace = true;
    } else {
      out.push_back(c);
      inSpace = false;
    }
  }
  return out;
}

}  // namespace

bool XmlTextBuilder::feed(std::string_view bytes) {
  if (full()) return false;
  // One byte at a time: text only grows up to maxLen_ + 1, so the appends
  // are bounded, and markup is passed over cheaply.
  for (const char c : bytes) {
    if (c == '<') {
      text_.push_back(' ');
      inTag_ = true;
    } else if (c == '>') {
      inTag_ = false;  // a '>' outside a tag is dropped as well
      continue;
    } else if (!inTag_) {
      text_.push_back(c);
    } else {
      continue;
    }
    if (full()) return false;  // the walk stops one byte past maxLen_
  }
  return true;
}

std::string XmlTextBuilder::finish() {
  std::string text = std::move(text_);
  text_.clear();
  for (const Entity& entity : kEntities) text = replaceEntity(text, entity);
  std::string out = foldWhitespace(text);
  if (out.size() > maxLen_) out.resize(static_cast<size_t>(maxLen_));
  return out;
}
