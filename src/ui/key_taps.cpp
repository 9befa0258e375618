/*
 * Sorts key events into those handed on at once and those queued for startFrame to release.
 */
#include "ui/key_taps.h"

bool KeyTaps::mustWait(const KeyEvent& event) const { return event.release && pressedThisFrame_; }

void KeyTaps::handOn(const KeyEvent& event) { pressedThisFrame_ = pressedThisFrame_ || event.press; }

bool KeyTaps::takeNow(const KeyEvent& event) {
  if (!waiting_.empty() || mustWait(event)) {
    waiting_.push_back(event);
    return false;
  }
  handOn(event);
  return true;
}

std::vector<KeyEvent> KeyTaps::startFrame() {
  pressedThisFrame_ = false;
  std::vector<KeyEvent> now;
  // Press A, release A, press B, release B in one frame: A's press goes at once, the next frame
  // takes A's release and B's press, a third B's release.
  while (!waiting_.empty() && !mustWait(waiting_.front())) {
    handOn(waiting_.front());
    now.push_back(waiting_.front());
    waiting_.pop_front();
  }
  return now;
}
