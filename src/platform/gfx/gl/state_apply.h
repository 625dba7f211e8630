// Turns the device state into GL state before a draw or a clear: only the parts the
// device marked changed are looked at, and the GL state cache drops what GL already has.
#pragma once

#include <array>
#include <bitset>
#include <memory>
#include <optional>

#include "platform/gfx/device/device_state.h"
#include "platform/gfx/gl/features.h"
#include "platform/gfx/gl/objects.h"
#include "platform/gfx/gl/vertex_input.h"

namespace gfx::gl {

class GlStateApplier {
public:
    // Its GL names (the white texture) go with the context.
    GlStateApplier(std::shared_ptr<GlContext> context, const GlFeatures& features);
    GlStateApplier(const GlStateApplier&) = delete;
    GlStateApplier& operator=(const GlStateApplier&) = delete;

    // The GL state that stays the same for the context's whole life.
    void SetFixedState();

    void ApplyForDraw(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout, int targetHeight);
    // Viewport, scissor and depth range; the scissor stays on at the viewport, so that
    // a clear only clears the viewport.
    void ApplyViewport(const Viewport& viewport, int targetHeight);

    // Clears and blits write through the masks they need; afterwards the state's masks come back.
    void OpenWriteMasks(bool color, bool depth, bool stencil);
    void RestoreWriteMasks(const DeviceState& state);
    void RestoreWriteMasks();

private:
    struct WriteMasks {
        bool red = true, green = true, blue = true, alpha = true;
        bool depth = true;
        GLuint stencil = 0xFFFFFFFFu;
    };

    void ApplyDepthAndStencil(const DeviceState& state, const DirtyState& dirty);
    void ApplyBlendAndRaster(const DeviceState& state, const DirtyState& dirty);
    void ApplyWriteMasks(const WriteMasks& masks);
    static WriteMasks WriteMasksOf(const DeviceState& state);

    // Transforms, lights and clip planes (gl_lighting.cpp).
    void ApplyTransforms(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout);
    void PlaceLightsAndPlanes(const DeviceState& state, const DirtyState& dirty);
    void ApplyLights(const DeviceState& state, bool viewMoved);
    void SpecifyLight(int slot, const D3DLIGHT8& light, const D3DMATRIX& view, bool viewMoved);
    bool ApplyLighting(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout);
    void ApplyMaterial(const DeviceState& state);
    void ApplyFog(const DeviceState& state, const VertexLayout& layout);

    // Texture stage 0 (gl_texture_stage.cpp).
    void ApplyTextureStage(const DeviceState& state, const DirtyState& dirty, bool whiteDiffuse);
    void ApplySampler(GlObject& texture, const DeviceState& state);
    void ApplyCombine(const DeviceState& state, bool whiteDiffuse);
    void NoteAnisotropyCap();
    void MakeWhiteTexture();

    std::shared_ptr<GlContext> m_context;
    GlState& m_gl;
    GlFeatures m_features;
    bool m_anisotropyCapNoted = false;
    WriteMasks m_masks;

    Matrix16 m_worldView {};
    Matrix16 m_projection {};
    // The view that light positions and clip planes were given with: GL keeps them in eye space.
    std::optional<D3DMATRIX> m_placementView;
    std::array<std::optional<D3DLIGHT8>, 8> m_lightSlots;  // what each GL light holds
    std::bitset<kClipPlaneCount> m_planeStale;
    GLenum m_colorMaterial = 0;  // the material colour following the vertex colour; 0 none

    std::optional<bool> m_combinedOnWhite;  // whether the combine in GL was made for a white diffuse

    GLuint m_whiteTexture = 0;  // stands in for "no texture": a texture argument reads white
};

}  // namespace gfx::gl
