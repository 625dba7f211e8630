// Reading the context's version, extensions and limits.
#include "platform/gfx/gl/features.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

namespace gfx::gl {

namespace {

// Finds out what the current OpenGL context can do and creates and guards such contexts through
// SDL. ReadGlFeatures parses the version first, since AtLeast relies on it, then accepts a feature
// if either the version or an extension provides it, and last reads the numeric limits. The
// queries need a current context, which CreateCompatibilityContext leaves behind on success.
// CurrentContextGuard puts back the context that was current when it was made.
bool AtLeast(const GlFeatures& f, int major, int minor)
{
    return f.major > major || (f.major == major && f.minor >= minor);
}

bool Has(const char* extension)
{
    return SDL_GL_ExtensionSupported(extension) == SDL_TRUE;
}

bool ContainsIgnoringCase(std::string_view text, std::string_view word)
{
    // Only the text is lowered, so the word must already be in lower case.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < word.size() && lower(text[at + i]) == word[i])
            ++i;
        if (i == word.size())
            return true;
    }
    return false;
}

int Integer(GlCalls& gl, GLenum name, int fallback)
{
    // If the query fails, GL leaves the variable alone and the fallback is returned.
    GLint value = fallback;
    gl(glGetIntegerv, name, &value);
    return value;
}

}  // namespace

bool IsSoftwareRenderer(std::string_view renderer)
{
    for (std::string_view word : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
        if (ContainsIgnoringCase(renderer, word))
            return true;
    return false;
}

GlFeatures ReadGlFeatures(GlCalls& gl)
{
    GlFeatures f;
    const auto* version = reinterpret_cast<const char*>(gl(glGetString, GL_VERSION));
    // The version text must start with the two numbers, as in "4.6 (Compatibility Profile)".
    // Otherwise the function returns before any feature is tested.
    if (version == nullptr || std::sscanf(version, "%d.%d", &f.major, &f.minor) != 2) {
        return f;
    }
    f.framebufferObjects = AtLeast(f, 3, 0) || Has("GL_ARB_framebuffer_object");
    f.bgraVertexColors = AtLeast(f, 3, 2) || Has("GL_ARB_vertex_array_bgra") || Has("GL_EXT_vertex_array_bgra");
    f.provokingVertex = AtLeast(f, 3, 2) || Has("GL_ARB_provoking_vertex") || Has("GL_EXT_provoking_vertex");
    f.anisotropy =
        AtLeast(f, 4, 6) || Has("GL_ARB_texture_filter_anisotropic") || Has("GL_EXT_texture_filter_anisotropic");
    f.rgb565Renderbuffer = AtLeast(f, 4, 1) || Has("GL_ARB_ES2_compatibility");
    if (const auto* renderer = reinterpret_cast<const char*>(gl(glGetString, GL_RENDERER)))
        f.renderer = renderer;
    f.softwareRenderer = IsSoftwareRenderer(f.renderer);
    if (f.anisotropy) {
        GLfloat maxAnisotropy = 1.0f;
        gl(glGetFloatv, GL_MAX_TEXTURE_MAX_ANISOTROPY, &maxAnisotropy);
        f.driverMaxAnisotropy = std::max(1.0f, maxAnisotropy);
        // A software renderer gets a lower ceiling, while driverMaxAnisotropy keeps the driver's
        // own figure. This is why the renderer name is read before this block.
        f.maxAnisotropy =
            f.softwareRenderer ? std::min(f.driverMaxAnisotropy, kSoftwareMaxAnisotropy) : f.driverMaxAnisotropy;
    }
    // GL_MAX_SAMPLES arrives with framebuffer objects; without them the query would only raise a
    // GL error.
    f.maxSamples = f.framebufferObjects ? Integer(gl, GL_MAX_SAMPLES, 0) : 0;
    f.maxTextureSize = Integer(gl, GL_MAX_TEXTURE_SIZE, 0);
    f.maxLights = Integer(gl, GL_MAX_LIGHTS, 8);
    f.maxClipPlanes = Integer(gl, GL_MAX_CLIP_PLANES, 6);
    return f;
}

void* CreateCompatibilityContext(SDL_Window* window)
{
    // SDL reads these attributes while creating a context, so they must be set before
    // SDL_GL_CreateContext.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context != nullptr && SDL_GL_MakeCurrent(window, context) != 0) {
        // A context that cannot be made current is deleted here, so the caller receives either a
        // usable context or null and has nothing to clean up.
        SDL_GL_DeleteContext(context);
        return nullptr;
    }
    return context;
}

CurrentContextGuard::CurrentContextGuard() : m_window(SDL_GL_GetCurrentWindow()), m_context(SDL_GL_GetCurrentContext())
{ }

CurrentContextGuard::~CurrentContextGuard()
{
    // The switch is skipped when the saved context is still current. If none was current at the
    // start, the present one stays.
    if (m_context != nullptr && SDL_GL_GetCurrentContext() != m_context) {
        SDL_GL_MakeCurrent(m_window, m_context);
    }
}

}  // namespace gfx::gl
