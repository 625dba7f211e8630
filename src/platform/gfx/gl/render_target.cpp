// Building the back buffer's framebuffer objects, and resolving and reading them.
#include "platform/gfx/gl/render_target.h"

#include <algorithm>
#include <optional>

#include "platform/gfx/device/d3d_constants.h"

namespace gfx::gl {

namespace {

// Chooses where the device's picture is drawn and hands it back for display or capture. Build
// turns the present parameters into GL formats, then either adopts the window's back buffer or
// makes a framebuffer object, with a single-sample twin when multisampled. Both paths share
// m_main: its framebuffer name stays 0 in the window case, so binding it works for either.
// BindFinishedForReading resolves if needed and leaves the picture readable, and Read builds on it
// to return pixels. Each Build starts with Release, so an old target never outlives a new one.
std::optional<GLenum> ColourFormat(std::int32_t format, const GlFeatures& features)
{
    switch (format) {
    case D3DFMT_UNKNOWN:  // a windowed device may leave it to the desktop
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return GL_RGBA8;
    case D3DFMT_R5G6B5:
        return features.rgb565Renderbuffer ? GL_RGB565 : GL_RGBA8;
    default:
        return std::nullopt;
    }
}

int DepthBitsOf(GLenum depthFormat)
{
    switch (depthFormat) {
    case GL_DEPTH_COMPONENT16:
        return 16;
    case GL_DEPTH24_STENCIL8:
        return 24;
    default:
        return 0;
    }
}

// Clears errors left by earlier calls so that MakeBuffers blames only its own. The count is
// bounded because a context that keeps reporting an error would otherwise loop forever.
void DrainErrors(GlCalls& gl)
{
    for (int i = 0; i < 32 && gl(glGetError) != GL_NO_ERROR; ++i) { }
}

}  // namespace

// On success the new framebuffer stays bound; on failure the names made so far are deleted and
// zeroed, so the caller can try again with the same struct.
bool GlRenderTarget::MakeBuffers(GlCalls& gl, Buffers& buffers, const Formats& formats, int samples)
{
    DrainErrors(gl);
    gl(glGenFramebuffers, 1, &buffers.framebuffer);
    gl(glBindFramebuffer, GL_FRAMEBUFFER, buffers.framebuffer);
    gl(glGenRenderbuffers, 1, &buffers.colour);
    gl(glBindRenderbuffer, GL_RENDERBUFFER, buffers.colour);
    // Zero samples gives ordinary single-sample storage. Colour and depth get the same count, as a
    // framebuffer with mixed counts is incomplete.
    gl(glRenderbufferStorageMultisample, GL_RENDERBUFFER, samples, formats.colour, m_width, m_height);
    gl(glFramebufferRenderbuffer, GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, buffers.colour);
    if (formats.depth != 0) {
        gl(glGenRenderbuffers, 1, &buffers.depth);
        gl(glBindRenderbuffer, GL_RENDERBUFFER, buffers.depth);
        gl(glRenderbufferStorageMultisample, GL_RENDERBUFFER, samples, formats.depth, m_width, m_height);
        gl(glFramebufferRenderbuffer, GL_FRAMEBUFFER, formats.depthAttachment, GL_RENDERBUFFER, buffers.depth);
    }
    gl(glBindRenderbuffer, GL_RENDERBUFFER, 0);
    // The error check catches storage that could not be allocated or a refused format; the status
    // check catches attachments that do not work together.
    const bool complete =
        gl(glGetError) == GL_NO_ERROR && gl(glCheckFramebufferStatus, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (!complete) {
        DeleteBuffers(gl, buffers);
    }
    return complete;
}

void GlRenderTarget::DeleteBuffers(GlCalls& gl, Buffers& buffers)
{
    if (buffers.framebuffer != 0) {
        gl(glBindFramebuffer, GL_FRAMEBUFFER, 0);
        gl(glDeleteFramebuffers, 1, &buffers.framebuffer);
    }
    if (buffers.colour != 0) {
        gl(glDeleteRenderbuffers, 1, &buffers.colour);
    }
    if (buffers.depth != 0) {
        gl(glDeleteRenderbuffers, 1, &buffers.depth);
    }
    // Zeroed names make a second call do nothing and let Ready() see that the object is gone.
    buffers = Buffers {};
}

// Exactly the bits of the framebuffer object: a deeper depth buffer resolves near
// surfaces differently, a depth or stencil buffer the object lacks would reject fragments
// that pass without one, and a missing alpha changes what destination alpha blends.
bool GlRenderTarget::WindowHas(GlCalls& gl, const Formats& formats)
{
    struct Bits {
        GLint red, green, blue, alpha, depth, stencil;
    };
    Bits wanted {8, 8, 8, 8, 0, 0};
    if (formats.colour == GL_RGB565) {
        wanted = {5, 6, 5, 0, 0, 0};
    }
    if (formats.depth == GL_DEPTH_COMPONENT16) {
        wanted.depth = 16;
    } else if (formats.depth == GL_DEPTH24_STENCIL8) {
        wanted.depth = 24;
        wanted.stencil = 8;
    }
    // The bit queries answer for the bound framebuffer, so the window's must be bound first. It
    // stays bound afterwards, which the in-window path of Build relies on.
    gl(glBindFramebuffer, GL_FRAMEBUFFER, 0);
    const auto integer = [&](GLenum name) {
        // A query that GL rejects leaves -1, which matches no wanted count, not even 0.
        GLint value = -1;
        gl(glGetIntegerv, name, &value);
        return value;
    };
    const Bits has {integer(GL_RED_BITS),   integer(GL_GREEN_BITS), integer(GL_BLUE_BITS),
                    integer(GL_ALPHA_BITS), integer(GL_DEPTH_BITS), integer(GL_STENCIL_BITS)};
    return has.red == wanted.red && has.green == wanted.green && has.blue == wanted.blue && has.alpha == wanted.alpha &&
           has.depth == wanted.depth && has.stencil == wanted.stencil && integer(GL_SAMPLE_BUFFERS) == 0 &&
           integer(GL_DOUBLEBUFFER) == GL_TRUE;
}

bool GlRenderTarget::Build(GlCalls& gl, const PresentParameters& parameters, const GlFeatures& features,
                           bool windowSizeFits)
{
    Release(gl);
    const std::optional<GLenum> colour = ColourFormat(parameters.BackBufferFormat, features);
    const bool sizeFits = parameters.BackBufferWidth > 0 && parameters.BackBufferHeight > 0 &&
                          parameters.BackBufferWidth <= features.maxTextureSize &&
                          parameters.BackBufferHeight <= features.maxTextureSize;
    if (!colour || !sizeFits) {
        return false;
    }
    Formats formats;
    formats.colour = *colour;
    bool stencil = false;
    if (parameters.EnableAutoDepthStencil) {
        switch (parameters.AutoDepthStencilFormat) {
        case D3DFMT_D16:
            formats.depth = GL_DEPTH_COMPONENT16;
            break;
        case D3DFMT_D15S1:  // no GL format has so few bits: take the common one
        case D3DFMT_D24S8:
        case D3DFMT_D24X4S4:
            formats.depth = GL_DEPTH24_STENCIL8;
            formats.depthAttachment = GL_DEPTH_STENCIL_ATTACHMENT;
            stencil = true;
            break;
        default:
            return false;
        }
    }
    m_width = parameters.BackBufferWidth;
    m_height = parameters.BackBufferHeight;
    // Kept apart from the size check: a window with the right formats but the wrong size can still
    // be adopted by a later Build. Sample types 0 and 1 both count as single-sampled.
    m_windowFormatsFit = parameters.MultiSampleType < 2 && WindowHas(gl, formats);
    if (m_windowFormatsFit && windowSizeFits) {
        m_inWindow = true;
        m_hasDepth = formats.depth != 0;
        m_hasStencil = stencil;
        m_depthBits = DepthBitsOf(formats.depth);
        return true;
    }

    // Fewer samples than asked when GL has not as many; none at the last try.
    int samples = parameters.MultiSampleType >= 2 ? std::min(parameters.MultiSampleType, features.maxSamples) : 0;
    // Halves the count after each failure, ending with a try at 0: 8 goes 8, 4, 2, 0. A failure at
    // 0 means that the formats themselves cannot be had.
    while (!MakeBuffers(gl, m_main, formats, samples)) {
        if (samples == 0) {
            return false;
        }
        samples = samples > 2 ? samples / 2 : 0;
    }
    m_samples = samples;
    // The twin shares the colour format because a multisample resolve needs matching formats, and
    // has no depth because only colour is blitted.
    if (samples > 0 && !MakeBuffers(gl, m_resolve, Formats {formats.colour, 0, GL_DEPTH_ATTACHMENT}, 0)) {
        Release(gl);
        return false;
    }
    m_hasDepth = formats.depth != 0;
    m_hasStencil = stencil;
    m_depthBits = DepthBitsOf(formats.depth);
    // Making the twin left it bound; drawing must go to the main framebuffer.
    gl(glBindFramebuffer, GL_FRAMEBUFFER, m_main.framebuffer);
    return true;
}

void GlRenderTarget::Release(GlCalls& gl)
{
    DeleteBuffers(gl, m_resolve);
    DeleteBuffers(gl, m_main);
    m_width = m_height = m_samples = m_depthBits = 0;
    m_hasDepth = m_hasStencil = m_inWindow = m_windowFormatsFit = false;
}

void GlRenderTarget::BindFinishedForReading(GlCalls& gl)
{
    gl(glBindFramebuffer, GL_READ_FRAMEBUFFER, m_main.framebuffer);
    if (m_inWindow) {
        gl(glReadBuffer, GL_BACK);
        return;
    }
    if (m_resolve.framebuffer != 0) {
        // glReadPixels cannot read a multisampled framebuffer, so the samples are first blitted
        // into the twin. This leaves the twin bound for drawing too, so callers must bind their
        // own draw framebuffer afterwards.
        gl(glBindFramebuffer, GL_DRAW_FRAMEBUFFER, m_resolve.framebuffer);
        gl(glBlitFramebuffer, 0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl(glBindFramebuffer, GL_READ_FRAMEBUFFER, m_resolve.framebuffer);
    }
    gl(glReadBuffer, GL_COLOR_ATTACHMENT0);
}

void GlRenderTarget::Read(GlCalls& gl, std::vector<std::uint32_t>& pixels)
{
    const std::size_t width = std::size_t(m_width);
    const std::size_t height = std::size_t(m_height);
    std::vector<std::uint32_t> rows(width * height);
    BindFinishedForReading(gl);
    gl(glPixelStorei, GL_PACK_ALIGNMENT, 4);
    // BGRA bytes are ARGB little-endian words.
    gl(glReadPixels, 0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    // Restores both the read and draw bindings, which the resolve may have moved to the twin.
    gl(glBindFramebuffer, GL_FRAMEBUFFER, m_main.framebuffer);
    pixels.resize(width * height);
    for (std::size_t y = 0; y < height; ++y) {
        // With a height of 3, output row 0 comes from GL row 2, row 1 from row 1 and row 2 from
        // row 0.
        const std::uint32_t* from = rows.data() + (height - 1 - y) * width;  // GL's rows run bottom up
        std::uint32_t* to = pixels.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            // Forces alpha to 255 and keeps the colour: 0x00123456 becomes 0xFF123456.
            to[x] = from[x] | 0xFF000000u;
        }
    }
}

}  // namespace gfx::gl
