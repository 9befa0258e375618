#pragma once

// A password held in memory: wiped when it goes away.

#include <string>

class SecretText {
 public:
  SecretText() = default;
  ~SecretText() { wipe(); }
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;

  std::string& text() { return text_; }
  const std::string& text() const { return text_; }
  // Overwrites every byte with zeros through a volatile pointer (the
  // compiler may not drop it) and empties the text.
  void wipe();

 private:
  std::string text_;
};
