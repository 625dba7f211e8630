// The OpenGL renderer: draws the device's state on a 2.1 compatibility context with
// programs generated for its fixed-function rules, on the device window: into the window's
// own back buffer when it has the formats and size asked for, else into a framebuffer
// object of the back-buffer size that Present copies to the window.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device/renderer.h"
#include "platform/gfx/gl/features.h"
#include "platform/gfx/gl/objects.h"
#include "platform/gfx/gl/read_back.h"
#include "platform/gfx/gl/render_target.h"
#include "platform/gfx/gl/state_apply.h"

namespace gfx::gl {

class GlRenderer final : public Renderer {
public:
    // None when the window is not an OpenGL window, no context can be had, or the back
    // buffer cannot be made. The window takes the mode the parameters ask for.
    // A spare context of the same pixels, when given, is taken rather than a new one made.
    static std::unique_ptr<GlRenderer> Create(WindowHandle window, const PresentParameters& parameters,
                                              void* spareContext = nullptr);
    ~GlRenderer() override;
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    bool Reset(const PresentParameters& parameters) override;
    bool IsPresentable() override;
    bool Clear(const DeviceState& state, const DirtyState& dirty, std::uint32_t flags, D3DCOLOR color, float z,
               std::uint32_t stencil) override;
    bool Draw(const DeviceState& state, const DirtyState& dirty, const DrawCall& call) override;
    bool Present() override;
    void ShowCursor(bool show) override;
    bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height) override;
    bool StartBackBufferRead() override;
    bool CollectBackBufferRead(std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait) override;
    int BackBufferReadsPending() const override { return m_readBack.Pending(); }
    bool LendBackBufferRead(os::PixelRows& rows, int& slot, bool wait) override;
    void ReturnBackBufferRead(int slot) override;

    // Every GL call made so far, for tests and benchmarks.
    std::uint64_t GlCallCount() const { return m_context->calls.Count(); }
    // The samples the back buffer really has (GL may have fewer than asked).
    int Samples() const { return m_target.Samples(); }
    // Whether frames are drawn into the window's back buffer (no copy at present).
    bool DrawsIntoWindow() const { return m_target.InWindow(); }
    const GlFeatures& Features() const { return m_features; }
    // The generated programs made so far.
    std::size_t ProgramCount() const { return m_applier->ProgramCount(); }

private:
    GlRenderer() = default;
    bool Open(WindowHandle window, void* spareContext);
    // Into the window while its drawable has the back-buffer size (and its formats fit),
    // else offscreen: a window whose size changed under the device is stretched into.
    // The size is SDL's, once the window system has shown it granted.
    bool FollowWindowSize(int drawableWidth, int drawableHeight);
    // Blits honour the scissor and the colour mask: both are lifted around them.
    void BeginBlit();
    void EndBlit();
    // The blit of the present, into the back buffer (never shown), on a thread of its own.
    void ShowBlackFrame();
    void WarmUpPresent();
    static int WarmUpThread(void* renderer);

    std::shared_ptr<GlContext> m_context;
    GlFeatures m_features;
    std::unique_ptr<GlStateApplier> m_applier;
    GlRenderTarget m_target;
    GlReadBack m_readBack;  // kept over a reset: a read started before it is still collected
    PresentParameters m_parameters;
    bool m_windowSizeConfirmed = false;  // the window system has had the back-buffer size since
};

}  // namespace gfx::gl
