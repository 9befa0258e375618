#pragma once

// The frame loop of both windows (posix/ and win32/window.cpp), written
// once over the calls each window system makes for it. UI thread only.

// What a window system does in each frame of the loop.
struct FrameLoopCalls {
  // Takes the events that are waiting; false once the loop is to end (the
  // close handler has run where it was asked for).
  bool (*takeEvents)();
  // The renderer's and the window system's part of a new frame, before the
  // library's own.
  void (*beginFrame)();
  // Draws the library's draw data and shows the frame.
  void (*presentFrame)();
};

// Runs frames until `calls.takeEvents` ends the loop: each one draws the
// user interface, shows it and runs the frame's tasks. Vsync spaces the
// frames; without it they are still never closer than about 1/60 second.
void runFrames(const FrameLoopCalls& calls);
