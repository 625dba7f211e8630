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
#include "platform/gfx/gl/program_key.h"
#include "platform/gfx/gl/program_source.h"
#include "platform/gfx/gl/programs.h"
#include "platform/gfx/gl/vertex_input.h"

namespace gfx::gl {

class GlStateApplier {
public:
    // Its GL names (the white texture, the programs) go with the context.
    GlStateApplier(std::shared_ptr<GlContext> context, const GlFeatures& features);
    GlStateApplier(const GlStateApplier&) = delete;
    GlStateApplier& operator=(const GlStateApplier&) = delete;

    // The GL state that stays the same for the context's whole life.
    void SetFixedState();
    // The depth buffer's bits, which the size of a z-bias step follows (0: none).
    void UseDepthBits(int bits);

    // False when the program of the state cannot be had. `texCoordSets` tells the
    // coordinate sets the program reads.
    bool ApplyForDraw(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout, int targetHeight,
                      std::uint32_t& texCoordSets);
    // Viewport, scissor and depth range; the scissor stays on at the viewport, so that
    // a clear only clears the viewport.
    void ApplyViewport(const Viewport& viewport, int targetHeight);

    // Clears and blits write through the masks they need; afterwards the state's masks come back.
    void OpenWriteMasks(bool color, bool depth, bool stencil);
    void RestoreWriteMasks(const DeviceState& state);
    void RestoreWriteMasks();

    // For tests and benchmarks: the programs made so far.
    std::size_t ProgramCount() const { return m_programs.Count(); }

private:
    struct WriteMasks {
        bool red = true, green = true, blue = true, alpha = true;
        bool depth = true;
        GLuint stencil = 0xFFFFFFFFu;
    };
    // A uniform block's values, and the version they are at (moved only by a change).
    template <std::size_t Rows>
    struct Block {
        std::array<Float4, Rows> rows {};
        std::uint64_t version = 0;
    };

    void ApplyDepthAndStencil(const DeviceState& state, const DirtyState& dirty);
    void ApplyBlendAndRaster(const DeviceState& state, const DirtyState& dirty);
    void ApplyWriteMasks(const WriteMasks& masks);
    static WriteMasks WriteMasksOf(const DeviceState& state);

    // Transforms, clip planes and the uniforms of lights, material and shading (lighting.cpp).
    void ApplyTransforms(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout);
    void PlaceLightsAndPlanes(const DeviceState& state, const DirtyState& dirty);
    void FillLights(const DeviceState& state);
    void FillMaterial(const DeviceState& state);
    void FillShade(const DeviceState& state);
    template <std::size_t Rows>
    void Publish(Block<Rows>& block, const std::array<Float4, Rows>& rows);
    void GiveBlocks(GlProgram& program);

    // The program of the state (program_key.cpp), kept while nothing it depends on changes.
    bool KeyInputsChanged(const DeviceState& state, const DirtyState& dirty, const VertexLayout& layout) const;

    // Texture stages (texture_stage.cpp).
    void ApplyTextures(const DeviceState& state, const ProgramKey& key);
    void ApplySampler(GlObject& texture, const DeviceState& state, int stage);
    void NoteAnisotropyCap();
    void MakeWhiteTexture();

    std::shared_ptr<GlContext> m_context;
    GlState& m_gl;
    GlFeatures m_features;
    // Whether states that give the same picture through a cheaper program get that one
    // (the speed work's, asked at every draw).
    bool m_shortcuts = true;
    bool m_anisotropyCapNoted = false;
    WriteMasks m_masks;
    int m_depthBits = 24;

    Matrix16 m_worldView {};
    Matrix16 m_projection {};
    // The view that light positions and clip planes were given with: both are kept in eye space.
    std::optional<D3DMATRIX> m_placementView;
    std::bitset<kClipPlaneCount> m_planeStale;

    GlPrograms m_programs;
    std::uint64_t m_lastVersion = 0;  // the last version any block was given
    Block<kLightRows * kProgramLights> m_lights;
    Block<kMaterialRows> m_material;
    Block<kShadeRows> m_shade;
    bool m_shadeStale = true;
    // The key and program of the last draw, and what it was made for.
    std::optional<ProgramKey> m_key;
    GlProgram* m_program = nullptr;
    std::optional<VertexLayout> m_keyLayout;
    bool m_keyReadsLaterStages = false;

    GLuint m_whiteTexture = 0;  // stands in for "no texture": a texture argument reads white
};

}  // namespace gfx::gl
