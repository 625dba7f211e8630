// Puts the device window in the mode a device asks for: windowed at the back-buffer
// size, or full screen in the closest display mode of its display.
#pragma once

#include "platform/gfx/device/adapter_types.h"

namespace gfx::gl {

// False when SDL refuses (no display mode large enough, or no full-screen switch).
bool ApplyWindowMode(WindowHandle window, const PresentParameters& parameters);

}  // namespace gfx::gl
