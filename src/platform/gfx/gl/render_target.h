// The back buffer: a framebuffer object of the back-buffer size with the colour format,
// depth format and sample count the present parameters ask for, and the single-sample
// twin a multisampled one is resolved into before it is shown or read. When the window's
// own back buffer is all of that already, it is the back buffer itself: nothing is copied
// at present (on a software renderer the copy is a share of every frame's raster work).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/device/adapter_types.h"
#include "platform/gfx/gl/features.h"
#include "platform/gfx/gl/gl_api.h"

namespace gfx::gl {

class GlRenderTarget {
public:
    // Replaces the buffers with ones for `parameters`; false (nothing kept) when GL cannot.
    // With `windowSizeFits` (the window's drawable has the back-buffer size) the window's
    // back buffer is taken when its formats are the ones asked for, bit for bit.
    bool Build(GlCalls& gl, const PresentParameters& parameters, const GlFeatures& features, bool windowSizeFits);
    void Release(GlCalls& gl);

    bool Ready() const { return m_main.framebuffer != 0 || m_inWindow; }
    // 0 when drawing into the window.
    GLuint Framebuffer() const { return m_main.framebuffer; }
    bool InWindow() const { return m_inWindow; }
    // Whether the window's back buffer has the formats of the last Build's parameters.
    bool WindowFormatsFit() const { return m_windowFormatsFit; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Samples() const { return m_samples; }
    bool HasDepth() const { return m_hasDepth; }
    bool HasStencil() const { return m_hasStencil; }
    int DepthBits() const { return m_depthBits; }  // 0 without a depth buffer

    // Binds the finished picture for reading and selects its colour buffer, resolving a
    // multisampled one first (a blit: the scissor must be off).
    void BindFinishedForReading(GlCalls& gl);
    // The picture top row first as ARGB words with alpha 255.
    void Read(GlCalls& gl, std::vector<std::uint32_t>& pixels);

private:
    struct Buffers {
        GLuint framebuffer = 0;
        GLuint colour = 0;
        GLuint depth = 0;
    };
    struct Formats {
        GLenum colour = GL_RGBA8;
        GLenum depth = 0;  // 0: no depth buffer
        GLenum depthAttachment = GL_DEPTH_ATTACHMENT;
    };

    bool MakeBuffers(GlCalls& gl, Buffers& buffers, const Formats& formats, int samples);
    static bool WindowHas(GlCalls& gl, const Formats& formats);
    static void DeleteBuffers(GlCalls& gl, Buffers& buffers);

    Buffers m_main;
    Buffers m_resolve;  // only when multisampled
    int m_width = 0;
    int m_height = 0;
    int m_samples = 0;
    bool m_hasDepth = false;
    bool m_hasStencil = false;
    int m_depthBits = 0;
    bool m_inWindow = false;
    bool m_windowFormatsFit = false;
};

}  // namespace gfx::gl
