#pragma once

// Byte vectors from the notations of published test vectors.

#include <cstdint>
#include <string>
#include <vector>

namespace vault_test {

using Bytes = std::vector<uint8_t>;

// "00ff..." to its bytes.
inline Bytes fromHex(const std::string& hex) {
  Bytes bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

// The bytes of text, without a terminator.
inline Bytes fromText(const std::string& text) { return Bytes(text.begin(), text.end()); }

}  // namespace vault_test
