#include "cli/secret_text.h"

void SecretText::wipe() {
  volatile char* bytes = text_.data();
  for (size_t i = 0; i < text_.size(); ++i) bytes[i] = 0;
  text_.clear();
}
