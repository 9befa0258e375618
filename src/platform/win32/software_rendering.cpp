#include "platform/software_rendering.h"

// Direct3D picks its software rasteriser (WARP) per device, when the window
// layer asks for it: there is nothing to set for the whole process.
void preferSoftwareRendering() {}
