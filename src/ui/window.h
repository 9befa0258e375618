#pragma once

// The main window and its OpenGL context (GLFW and Dear ImGui's OpenGL 3
// renderer), the frame loop, and the tear-down. UI thread only.

// Start-up steps 5 to 8: creates the window (1280 × 820, "Tarnwick") with an
// OpenGL 3 context, trying the software rasteriser when the driver gives
// none, then shows the window and sets up the library with the program's
// style and font. Logs "window created", "d3d hardware hr=", "d3d warp
// hr=" (after a failed first try) and "D3D ready" with the context results
// (0 on success). Without a display or window: logs "CreateWindow failed";
// without an OpenGL context: "D3D device failed"; in both cases prints why
// on standard error, releases what exists and returns false.
bool openMainWindow();

// Start-up step 13: the frame loop, paced by vsync and never faster than
// about 60 frames a second. Ends on a close request of the window or a
// termination signal (SIGTERM, SIGINT, SIGHUP), after the close handler has
// run with the window still on screen.
void runFrameLoop();

// Exit step 3: shuts the library down and destroys the window.
void closeMainWindow();
