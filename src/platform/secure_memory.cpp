// The portable part of SecretPages; the pages themselves are per OS.

#include "platform/secure_memory.h"

#include <utility>

SecretPages::~SecretPages() { release(); }

// Emptying the source leaves the pages with one owner, to be released once.
SecretPages::SecretPages(SecretPages&& other) noexcept
    : base_(std::exchange(other.base_, nullptr)),
      mapped_(std::exchange(other.mapped_, 0)),
      size_(std::exchange(other.size_, 0)),
      locked_(std::exchange(other.locked_, false)) {}

SecretPages& SecretPages::operator=(SecretPages&& other) noexcept {
  // Moving onto itself would otherwise release the pages being kept.
  if (this != &other) {
    // Pages already held go first, because the next lines overwrite their address and size.
    release();
    base_ = std::exchange(other.base_, nullptr);
    mapped_ = std::exchange(other.mapped_, 0);
    size_ = std::exchange(other.size_, 0);
    locked_ = std::exchange(other.locked_, false);
  }
  return *this;
}
