// The back buffer: a framebuffer object of the back-buffer size with the colour format,
// depth format and sample count the present parameters ask for, and the single-sample
// twin a multisampled one is resolved into before it is shown or read.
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
    bool Build(GlCalls& gl, const PresentParameters& parameters, const GlFeatures& features);
    void Release(GlCalls& gl);

    bool Ready() const { return m_main.framebuffer != 0; }
    GLuint Framebuffer() const { return m_main.framebuffer; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Samples() const { return m_samples; }
    bool HasDepth() const { return m_hasDepth; }
    bool HasStencil() const { return m_hasStencil; }

    // Binds the finished picture for reading, resolving a multisampled one first (a blit:
    // the scissor must be off).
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
    static void DeleteBuffers(GlCalls& gl, Buffers& buffers);

    Buffers m_main;
    Buffers m_resolve;  // only when multisampled
    int m_width = 0;
    int m_height = 0;
    int m_samples = 0;
    bool m_hasDepth = false;
    bool m_hasStencil = false;
};

}  // namespace gfx::gl
