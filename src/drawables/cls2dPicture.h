// cls2dPicture: a textured rectangle in screen pixels, with four pre-transformed corners
// that can be placed, moved, turned about their centre, tinted and made translucent.
// It holds no device resources, so it takes no part in the device-loss registry.
#pragma once

#include <cstdint>

#include "platform/gfx/device/d3d_types.h"

class cls2dTexture;

class cls2dPicture {
public:
    cls2dPicture();

    void SetPosition(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
    void Move(std::int32_t MoveX, std::int32_t MoveY);
    void Rotate(float Angle);
    void SetPictureRange(float x1, float y1, float x2, float y2);
    void SetBackcolor(std::uint8_t r, std::uint8_t g, std::uint8_t b);
    void SetTransparency(std::uint8_t Transparency);
    void Render(const cls2dTexture* Tex);

    // Corners: 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    ScreenVertex Corners[4];
    ScreenVertex BaseCorners[4];
    float TotalAngle = 0.0f;
    D3DVECTOR2 Centre {0.0f, 0.0f};
    std::uint8_t Alpha = 255;
    std::uint8_t Red = 255;
    std::uint8_t Green = 255;
    std::uint8_t Blue = 255;

private:
    void ApplyColour();
};
