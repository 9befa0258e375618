/*
 * Sets Mesa's software OpenGL switch, replacing any value already present.
 */
#include "platform/software_rendering.h"

#include <cstdlib>

void preferSoftwareRendering() { ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", /*overwrite=*/1); }
