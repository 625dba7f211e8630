// The machine's own adapter source: SDL2 displays and modes, an OpenGL probe for the
// capabilities, devices that draw with OpenGL on the given window.
#pragma once

#include <memory>

#include "platform/gfx/device/adapter_source.h"

namespace gfx::gl {

// None when SDL's video subsystem or an OpenGL context cannot be had.
std::unique_ptr<AdapterSource> CreateSystemAdapterSource();

}  // namespace gfx::gl
