/*
 * Keeps a textured rectangle as four ready-made screen vertices and draws them as a triangle
 * strip. The setters change only these vertices and the values behind them; the shared Device is
 * touched only in Render. SetPosition also stores the unrotated corners and the centre that Rotate
 * works from, so it has to come before Rotate. Tint and transparency are stored apart and merged
 * into the vertex colours by ApplyColour.
 */
#include "drawables/cls2dPicture.h"

#include <cmath>

#include "drawables/cls2dTexture.h"
#include "engine/cls3dEngine.h"
#include "engine/mdlMain.h"
#include "platform/gfx/device/device.h"

// Starts with no area, opaque white and the whole texture from 0 to 1, so nothing shows until
// SetPosition gives it a size.
cls2dPicture::cls2dPicture()
    : Corners {MakeScreenVertex(0, 0, MakeColor(255, 255, 255), 0, 0),
               MakeScreenVertex(0, 0, MakeColor(255, 255, 255), 1, 0),
               MakeScreenVertex(0, 0, MakeColor(255, 255, 255), 0, 1),
               MakeScreenVertex(0, 0, MakeColor(255, 255, 255), 1, 1)},
      BaseCorners {}
{ }

void cls2dPicture::SetPosition(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
{
    // The order is top-left, top-right, bottom-left, bottom-right, as the triangle strip needs;
    // SetPictureRange must use the same one.
    const float xs[4] = {float(x1), float(x2), float(x1), float(x2)};
    const float ys[4] = {float(y1), float(y1), float(y2), float(y2)};
    for (int i = 0; i < 4; ++i) {
        Corners[i].x = xs[i];
        Corners[i].y = ys[i];
        BaseCorners[i] = Corners[i];
    }
    // In 64 bits: the sum of two extreme coordinates must not overflow.
    Centre = {float((std::int64_t(x1) + x2) / 2.0), float((std::int64_t(y1) + y2) / 2.0)};
}

void cls2dPicture::Move(std::int32_t MoveX, std::int32_t MoveY)
{
    for (ScreenVertex& corner : Corners) {
        corner.x += float(MoveX);
        corner.y += float(MoveY);
    }
}

void cls2dPicture::Rotate(float Angle)
{
    // Always from the corners of the last SetPosition, by the total angle.
    TotalAngle += Angle;
    // The angle is in radians. Working from the stored corners keeps rounding errors from piling
    // up over many small turns.
    const float c = std::cos(TotalAngle);
    const float s = std::sin(TotalAngle);
    for (int i = 0; i < 4; ++i) {
        const float dx = BaseCorners[i].x - Centre.x;
        const float dy = BaseCorners[i].y - Centre.y;
        // With y pointing down, a positive angle turns clockwise on the screen: after a quarter
        // turn a corner 10 to the right of the centre lies 10 below it.
        Corners[i].x = Centre.x + dx * c - dy * s;
        Corners[i].y = Centre.y + dy * c + dx * s;
    }
}

void cls2dPicture::SetPictureRange(float x1, float y1, float x2, float y2)
{
    // In texture coordinates, not pixels: (0, 0, 0.5, 1) shows the left half of the image.
    const float us[4] = {x1, x2, x1, x2};
    const float vs[4] = {y1, y1, y2, y2};
    for (int i = 0; i < 4; ++i) {
        Corners[i].u = us[i];
        Corners[i].v = vs[i];
    }
}

void cls2dPicture::SetBackcolor(std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Red = r;
    Green = g;
    Blue = b;
    ApplyColour();
}

void cls2dPicture::SetTransparency(std::uint8_t Transparency)
{
    // Alpha runs the other way: transparency 0 gives 255, opaque, and 55 gives 200.
    Alpha = std::uint8_t(255 - Transparency);
    ApplyColour();
}

void cls2dPicture::ApplyColour()
{
    for (ScreenVertex& corner : Corners)
        corner.color = MakeColorA(Alpha, Red, Green, Blue);
}

void cls2dPicture::Render(const cls2dTexture* Tex)
{
    if (Tex == nullptr || Device == nullptr)
        return;
    const bool translucent = Alpha != 255;
    const bool keyed = Tex->GetColorKey() != 0;
    if (!Device->SetVertexShader(kScreenVertexFormat))
        return;
    if (translucent || keyed) {
        // With both a translucent tint and a colour key the two alphas are multiplied; with one of
        // them, a single alpha argument is passed through. The arguments themselves are not set
        // here, so the choice depends on what stage 0 holds.
        const std::uint32_t op = (translucent && keyed) ? D3DTOP_MODULATE
                                 : translucent          ? D3DTOP_SELECTARG1
                                                        : D3DTOP_SELECTARG2;
        if (!Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1) || !Device->SetTextureStageState(0, D3DTSS_ALPHAOP, op))
            return;
    }
    if (!Device->SetTexture(0, Tex->GetTexture()))
        return;
    // Two triangles from four vertices, read straight from Corners without a vertex buffer.
    if (!Device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, Corners, sizeof(ScreenVertex)))
        return;
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}
