#pragma once

// Keys and characters handed to Dear ImGui in an order it can follow. The
// library (1.86) sees a key only in the state it has when a frame begins:
// a key pressed and released before the next frame began (a quick tap, or
// any tap while a frame was slow to draw) would never be seen; several
// taps between two frames would be seen as keys held together (Ctrl+A then
// Backspace as Ctrl+Backspace); and a chord whose modifier went up in the
// frame its key went down (Ctrl+F) as the key alone. So no release is
// handed on in a frame in which a key went down: it waits for the next
// frame, and so does every event after it (keys and typed characters), to
// keep their order. Each frame then takes the waiting events up to the
// next such release.
// UI thread only.

#include <cstdint>
#include <deque>
#include <vector>

// A key or character event in the window system's own terms: the key, what
// happened, and the fields its handler needs to replay it (GLFW: scancode,
// action and modifiers, or the code point; Win32: the message and lParam).
struct KeyEvent {
  intptr_t key = 0;
  bool press = false;      // the key went down
  bool release = false;    // the key went up
  bool character = false;  // a typed character, not a key
  intptr_t first = 0;
  intptr_t second = 0;
  intptr_t third = 0;
};

class KeyTaps {
 public:
  // An event as it comes: true when it is to be handed on now; false when
  // it waits (startFrame gives it back in its turn).
  bool takeNow(const KeyEvent& event);
  // A frame's events are about to be taken: the waiting events that may be
  // handed on now, in order.
  std::vector<KeyEvent> startFrame();

 private:
  bool mustWait(const KeyEvent& event) const;
  void handOn(const KeyEvent& event);

  bool pressedThisFrame_ = false;  // a key went down since the frame began
  std::deque<KeyEvent> waiting_;
};
