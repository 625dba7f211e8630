// The present parameters tests make devices with: a small back buffer of the program's
// pixel format, with or without a depth buffer.
#pragma once

#include <cstdint>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace testkit {

// A small back buffer, with a depth buffer of `depthFormat` when `depth`.
inline gfx::PresentParameters MakeParameters(std::int32_t width = 64, std::int32_t height = 48, bool depth = true,
                                             std::int32_t depthFormat = D3DFMT_D24S8)
{
    gfx::PresentParameters parameters;
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.EnableAutoDepthStencil = depth;
    parameters.AutoDepthStencilFormat = depth ? depthFormat : 0;
    return parameters;
}

}  // namespace testkit
