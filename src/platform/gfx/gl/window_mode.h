// Puts the device window in the mode a device asks for: windowed at the back-buffer
// size, or full screen in the closest display mode of its display.
#pragma once

#include "platform/gfx/device/adapter_types.h"

namespace gfx::gl {

// False when SDL refuses (no display mode large enough, or no full-screen switch).
bool ApplyWindowMode(WindowHandle window, const PresentParameters& parameters);

// The size of the window's drawable as the window system has it now: on X asked of the
// server (a round trip), since SDL reports a size it asked for before a window manager
// has granted it. SDL's size elsewhere. False when there is none.
bool DrawableSizeNow(WindowHandle window, int& width, int& height);

}  // namespace gfx::gl
