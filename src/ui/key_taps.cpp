#include "ui/key_taps.h"

#include <algorithm>
#include <utility>

void KeyTaps::pressed(intptr_t key) {
  // Down again before its held release went on: it stays down.
  held_.erase(std::remove_if(held_.begin(), held_.end(), [key](const KeyRelease& r) { return r.key == key; }),
              held_.end());
  if (std::find(pressedSinceFrame_.begin(), pressedSinceFrame_.end(), key) == pressedSinceFrame_.end()) {
    pressedSinceFrame_.push_back(key);
  }
}

bool KeyTaps::holdRelease(const KeyRelease& release) {
  if (std::find(pressedSinceFrame_.begin(), pressedSinceFrame_.end(), release.key) == pressedSinceFrame_.end()) {
    return false;
  }
  held_.push_back(release);
  return true;
}

std::vector<KeyRelease> KeyTaps::takeHeld() {
  pressedSinceFrame_.clear();
  return std::exchange(held_, {});
}
