// cls2dText: one piece of text drawn on the frame in screen pixels, in a rectangle with an
// alignment and a colour. Its drawing font holds device resources, so it sits in the
// engine's device-loss registry; the font it is made from survives resets.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/engine_link.h"
#include "engine/registered_object.h"
#include "platform/gfx/d3dx/d3dx_font.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/fonts/gdi_font.h"
#include "platform/os/bool16.h"

class cls3dEngine;

class cls2dText final : public RegisteredObject {
public:
    cls2dText();
    ~cls2dText() override;
    cls2dText(const cls2dText&) = delete;
    cls2dText& operator=(const cls2dText&) = delete;

    void Cleanup() override;
    void SetFont(std::string_view FontName, std::int32_t Size, Bool16 Bold, Bool16 Italic, Bool16 Underline);
    void SetPosition(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    void SetFormat(std::int32_t FormatH, std::int32_t FormatV);
    void SetColor(D3DCOLOR ColParam);
    void Render(std::string_view Str);

    // Declared before TextFont, which draws from it, so that it is destroyed after it.
    std::unique_ptr<gfx::fonts::GdiFont> FontHandle;
    std::unique_ptr<gfx::d3dx::D3DXFont> TextFont;
    gfx::d3dx::PixelRect TextRect {};
    std::uint32_t TextFormat = 0;
    D3DCOLOR TextColour = 0;

private:
    void RestoreFont() override;

    EngineLink m_engine;  // the engine this object registered with
};
