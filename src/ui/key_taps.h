#pragma once

// Keys tapped between two frames. Dear ImGui (1.86) sees a key only in the
// state it has when a frame begins, so a key pressed and released before
// the next frame began (a quick tap while a frame was slow to draw) would
// never be seen. The windows' key handlers hand a release on at once,
// unless its key went down since the last frame began: then the release
// waits for the next frame, which the library sees with the key down first.
// UI thread only.

#include <cstdint>
#include <vector>

// A key release in the window system's own terms: the key and two more
// fields its handler needs to replay it (GLFW: scancode and modifiers;
// Win32: the message and its lParam).
struct KeyRelease {
  intptr_t key = 0;
  intptr_t first = 0;
  intptr_t second = 0;
};

class KeyTaps {
 public:
  // `key` went down.
  void pressed(intptr_t key);
  // True when `release` must wait for the next frame (kept here); false
  // when it is handed on now.
  bool holdRelease(const KeyRelease& release);
  // The events of a new frame are about to be taken: the releases held
  // back, to be handed on before them.
  std::vector<KeyRelease> takeHeld();

 private:
  std::vector<intptr_t> pressedSinceFrame_;
  std::vector<KeyRelease> held_;
};
