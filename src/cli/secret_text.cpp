/*
 * Zeroes the password's bytes before clearing, which alone could leave them in memory.
 */
#include "cli/secret_text.h"

#include "platform/secure_memory.h"

void SecretText::wipe() {
  wipeMemory(text_.data(), text_.size());
  text_.clear();
}
