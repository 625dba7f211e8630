// The renderer's life, clears, draws, presents and read-back.
#include "platform/gfx/gl/renderer.h"

#include <SDL.h>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/convert.h"
#include "platform/gfx/gl/vertex_input.h"
#include "platform/gfx/gl/window_mode.h"
#include "platform/os/startup_times.h"

namespace gfx::gl {

std::unique_ptr<GlRenderer> GlRenderer::Create(WindowHandle window, const PresentParameters& parameters,
                                               void* spareContext)
{
    if (window == nullptr || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        if (spareContext != nullptr) {
            SDL_GL_DeleteContext(spareContext);
        }
        return nullptr;
    }
    std::unique_ptr<GlRenderer> renderer(new GlRenderer());
    if (!renderer->Open(window, spareContext) || !renderer->Reset(parameters)) {
        return nullptr;
    }
    return renderer;
}

bool GlRenderer::Open(WindowHandle window, void* spareContext)
{
    os::StartupStep step("context");
    void* context = spareContext;
    // A context made on another window serves this one when their pixels agree.
    if (context != nullptr && SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        context = nullptr;
    }
    if (context == nullptr) {
        context = CreateCompatibilityContext(window);
    }
    if (context == nullptr) {
        return false;
    }
    m_context = std::make_shared<GlContext>();
    m_context->window = window;
    m_context->context = context;
    SDL_GL_SetSwapInterval(0);  // refused on some displays: frames are then simply not throttled
    m_features = ReadGlFeatures(m_context->calls);
    if (!m_features.Usable()) {
        return false;
    }
    m_applier = std::make_unique<GlStateApplier>(m_context, m_features);
    m_applier->SetFixedState();
    return true;
}

// Deleting the context deletes every GL name in it: the back buffer, the white texture
// and the copies of resources, which from then on see the context gone.
GlRenderer::~GlRenderer()
{
    if (!m_context) {
        return;
    }
    m_context->WaitForHolder();  // a warm-up still going uses this renderer's members
    if ((SDL_GetWindowFlags(m_context->window) & SDL_WINDOW_FULLSCREEN) != 0) {
        SDL_SetWindowFullscreen(m_context->window, 0);  // the desktop's mode comes back
    }
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    void* previous = SDL_GL_GetCurrentContext();
    void* context = m_context->context;
    m_applier.reset();
    m_context.reset();
    SDL_GL_DeleteContext(context);
    if (previous != nullptr && previous != context) {
        SDL_GL_MakeCurrent(previousWindow, previous);
    }
}

bool GlRenderer::Reset(const PresentParameters& parameters)
{
    // Kept even when refused: whether the window can present depends on the mode asked.
    m_parameters = parameters;
    if (!m_context->MakeCurrent()) {
        return false;
    }
    {
        os::StartupStep step("window-mode");
        if (!ApplyWindowMode(m_context->window, parameters)) {
            m_target.Release(m_context->calls);
            return false;
        }
    }
    // The target follows the window mode: when the server has given the window the back
    // buffer's size already (no window manager, or one that was quick), the first frame is
    // drawn into it; else offscreen until a present after which it has the size.
    int width = 0;
    int height = 0;
    const bool sizeFits = DrawableSizeNow(m_context->window, width, height) && width == parameters.BackBufferWidth &&
                          height == parameters.BackBufferHeight;
    if (sizeFits) {
        ShowBlackFrame();
    }
    if (!m_target.Build(m_context->calls, parameters, m_features, sizeFits)) {
        return false;
    }
    m_applier->UseDepthBits(m_target.DepthBits());
    m_windowSizeConfirmed = sizeFits;
    // Full screen only: in a window, the main window would take the context's absence for
    // leave to paint itself over the device's first frame. Drawing into the window needs
    // no blit to warm up.
    if (!parameters.Windowed && !m_target.InWindow()) {
        WarmUpPresent();
    }
    return true;
}

// A window given another size keeps its buffers of the old size until its next swap: one
// black frame gives it buffers of the new one before the first is drawn into them.
void GlRenderer::ShowBlackFrame()
{
    BeginBlit();
    m_context->calls(glBindFramebuffer, GL_FRAMEBUFFER, 0);
    m_context->state.ClearColor({0.0f, 0.0f, 0.0f, 1.0f});
    m_context->calls(glClear, GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(m_context->window);
    m_context->state.Enable(GL_SCISSOR_TEST, true);
    m_applier->RestoreWriteMasks();
}

bool GlRenderer::FollowWindowSize(int drawableWidth, int drawableHeight)
{
    if (!m_target.WindowFormatsFit()) {
        return true;
    }
    bool fits = drawableWidth == m_target.Width() && drawableHeight == m_target.Height();
    if (fits && !m_windowSizeConfirmed) {
        // Asked of the window system each frame until it has granted the size once.
        int width = 0;
        int height = 0;
        fits = DrawableSizeNow(m_context->window, width, height) && width == m_target.Width() &&
               height == m_target.Height();
    }
    m_windowSizeConfirmed = fits;
    if (fits == m_target.InWindow()) {
        return true;
    }
    if (!m_context->MakeCurrent() || !m_target.Build(m_context->calls, m_parameters, m_features, fits)) {
        return false;
    }
    m_applier->UseDepthBits(m_target.DepthBits());
    return true;
}

// The driver builds the program of the present's blit when it is first asked for (some
// 35 ms of llvmpipe's time): here it does so while the world loads, which needs no GL. The thread has the context until the renderer's next GL call,
// which waits for it; without a thread the first present builds it, as it would anyway.
void GlRenderer::WarmUpPresent()
{
    if (SDL_GL_MakeCurrent(m_context->window, nullptr) != 0) {
        return;
    }
    m_context->holder = SDL_CreateThread(&GlRenderer::WarmUpThread, "gl warm-up", this);
    if (m_context->holder == nullptr) {
        m_context->MakeCurrent();
    }
}

int GlRenderer::WarmUpThread(void* renderer)
{
    GlRenderer& self = *static_cast<GlRenderer*>(renderer);
    GlContext& context = *self.m_context;
    if (SDL_GL_MakeCurrent(context.window, context.context) != 0) {
        return 0;
    }
    GlCalls& gl = context.calls;
    self.BeginBlit();
    self.m_target.BindFinishedForReading(gl);
    gl(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, 0);
    gl(glBlitFramebuffer, 0, 0, self.m_target.Width(), self.m_target.Height(), 0, 0, self.m_target.Width(),
       self.m_target.Height(), GL_COLOR_BUFFER_BIT, GL_NEAREST);
    self.EndBlit();
    gl(glFinish);
    SDL_GL_MakeCurrent(context.window, nullptr);
    return 0;
}

bool GlRenderer::IsPresentable()
{
    const Uint32 flags = SDL_GetWindowFlags(m_context->window);
    if ((flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) != 0) {
        return false;
    }
    return m_parameters.Windowed || (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool GlRenderer::Clear(const DeviceState& state, const DirtyState& /*dirty*/, std::uint32_t flags, D3DCOLOR color,
                       float z, std::uint32_t stencil)
{
    if (!m_target.Ready() || !m_context->MakeCurrent()) {
        return false;
    }
    GlState& gl = m_context->state;
    const bool clearColor = (flags & D3DCLEAR_TARGET) != 0;
    const bool clearDepth = (flags & D3DCLEAR_ZBUFFER) != 0 && m_target.HasDepth();
    const bool clearStencil = (flags & D3DCLEAR_STENCIL) != 0 && m_target.HasStencil();
    GLbitfield mask = 0;
    if (clearColor) {
        gl.ClearColor(convert::ColorOf(color));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (clearDepth) {
        gl.ClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (clearStencil) {
        gl.ClearStencil(GLint(stencil & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (mask == 0) {
        return true;
    }
    m_applier->ApplyViewport(state.viewport, m_target.Height());  // the scissor bounds the clear
    m_applier->OpenWriteMasks(clearColor, clearDepth, clearStencil);
    m_context->calls(glClear, mask);
    m_applier->RestoreWriteMasks(state);
    return true;
}

bool GlRenderer::Draw(const DeviceState& state, const DirtyState& dirty, const DrawCall& call)
{
    if (!m_target.Ready() || !m_context->MakeCurrent()) {
        return false;
    }
    const std::optional<VertexLayout> layout = VertexLayout::FromFvf(call.vertexFormat, call.stride);
    if (!layout) {
        return false;
    }
    std::uint32_t texCoordSets = 0;
    if (!m_applier->ApplyForDraw(state, dirty, *layout, m_target.Height(), texCoordSets)) {
        return false;
    }
    return SubmitDraw(m_context, call, *layout, texCoordSets);
}

void GlRenderer::BeginBlit()
{
    m_context->state.Enable(GL_SCISSOR_TEST, false);
    m_applier->OpenWriteMasks(true, false, false);
}

void GlRenderer::EndBlit()
{
    m_context->calls(glBindFramebuffer, GL_FRAMEBUFFER, m_target.Framebuffer());
    m_context->state.Enable(GL_SCISSOR_TEST, true);
    m_applier->RestoreWriteMasks();
}

bool GlRenderer::Present()
{
    if (!m_target.Ready() || !m_context->MakeCurrent()) {
        return false;
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(m_context->window, &width, &height);
    if (m_target.InWindow()) {
        SDL_GL_SwapWindow(m_context->window);
        m_readBack.FramePresented();
        return FollowWindowSize(width, height);
    }
    GlCalls& gl = m_context->calls;
    BeginBlit();
    m_target.BindFinishedForReading(gl);
    gl(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, 0);
    // A full-screen mode larger than the back buffer (the display had none closer) is filled.
    const bool sameSize = width == m_target.Width() && height == m_target.Height();
    gl(glBlitFramebuffer, 0, 0, m_target.Width(), m_target.Height(), 0, 0, width, height, GL_COLOR_BUFFER_BIT,
       sameSize ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(m_context->window);
    m_readBack.FramePresented();
    EndBlit();
    return FollowWindowSize(width, height);
}

void GlRenderer::ShowCursor(bool show)
{
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool GlRenderer::ReadBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    if (!m_target.Ready() || !m_context->MakeCurrent()) {
        return false;
    }
    BeginBlit();
    m_target.Read(m_context->calls, pixels);
    EndBlit();
    width = m_target.Width();
    height = m_target.Height();
    return true;
}

bool GlRenderer::StartBackBufferRead()
{
    if (!m_target.Ready() || !m_context->MakeCurrent()) {
        return false;
    }
    BeginBlit();
    const bool started = m_readBack.Start(m_context->calls, m_target);
    EndBlit();
    return started;
}

bool GlRenderer::CollectBackBufferRead(std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait)
{
    if (!m_context->MakeCurrent()) {
        return false;
    }
    return m_readBack.Collect(m_context->calls, pixels, width, height, wait);
}

bool GlRenderer::LendBackBufferRead(os::PixelRows& rows, int& slot, bool wait)
{
    if (!m_context->MakeCurrent()) {
        return false;
    }
    return m_readBack.Lend(m_context->calls, rows, slot, wait);
}

void GlRenderer::ReturnBackBufferRead(int slot)
{
    if (m_context->MakeCurrent()) {
        m_readBack.Return(m_context->calls, slot);
    }
}

}  // namespace gfx::gl
