#pragma once

// Graphics fall-back for the desktop program.

// Asks the OpenGL driver for its software rasteriser from now on (Mesa:
// LIBGL_ALWAYS_SOFTWARE). Takes effect for displays opened afterwards.
// Call before any other thread runs: it changes the environment.
void preferSoftwareRendering();
