/*
 * Turns a search hit into one line of JSON. jsonLine writes the numbers bare and passes each text
 * through jsonString, which mends the encoding first and then escapes; since a newline inside a
 * value is escaped, the only raw one ends the object.
 */
#include "cli/json_line.h"

#include "common/text.h"

std::string jsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string valid = sanitizeUtf8(text);
  std::string out;
  out.reserve(valid.size() + 2);
  out.push_back('"');
  for (const char c : valid) {
    // Where char is signed, the bytes of non-ASCII characters are negative and would pass the test
    // for < 0x20 below; as unsigned values they are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += "\\u00";
          out.push_back(kHex[byte >> 4]);
          out.push_back(kHex[byte & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string jsonLine(const SearchHit& hit, const std::string* snippet) {
  std::string out = "{\"id\":" + std::to_string(hit.id);
  out += ",\"path\":" + jsonString(hit.path);
  out += ",\"name\":" + jsonString(hit.name);
  out += ",\"ext\":" + jsonString(hit.ext);
  out += ",\"kind\":" + jsonString(hit.kind);
  out += ",\"size\":" + std::to_string(hit.size);
  out += ",\"modified\":" + std::to_string(hit.modified);
  if (snippet) out += ",\"snippet\":" + jsonString(*snippet);
  out += "}\n";
  return out;
}
