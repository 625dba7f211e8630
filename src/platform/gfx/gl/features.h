// What the current OpenGL context offers that the renderer and the adapter source care
// about: limits, and the few features beyond 2.1 that are used when present.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/gl/gl_api.h"

struct SDL_Window;

namespace gfx::gl {

// The most anisotropic filtering a software renderer is given. Mesa's llvmpipe draws the
// ride at some 80 frames a second at 1; at 2, 4 or 16 the first frame does not come within
// two minutes while every core spins.
inline constexpr float kSoftwareMaxAnisotropy = 1.0f;

struct GlFeatures {
    int major = 0;
    int minor = 0;
    bool framebufferObjects = false;  // needed: the back buffer is a framebuffer object
    bool bgraVertexColors = false;    // needed: vertex colours are BGRA bytes in memory
    bool provokingVertex = false;     // flat shading from the first vertex
    bool anisotropy = false;
    float maxAnisotropy = 1.0f;        // what is used: the driver's, or the software cap
    float driverMaxAnisotropy = 1.0f;  // what the driver offers
    std::string renderer;              // GL_RENDERER
    bool softwareRenderer = false;
    bool rgb565Renderbuffer = false;
    int maxSamples = 0;
    int maxTextureSize = 0;
    int maxLights = 8;
    int maxClipPlanes = 6;

    bool Usable() const { return framebufferObjects && bgraVertexColors; }
    bool AnisotropyCapped() const { return maxAnisotropy < driverMaxAnisotropy; }
};

// Whether the GL_RENDERER string names a renderer that draws on the CPU: Mesa's llvmpipe,
// softpipe and swrast ("Software Rasterizer").
bool IsSoftwareRenderer(std::string_view renderer);

// Reads the features of the context current now.
GlFeatures ReadGlFeatures(GlCalls& gl);

// Asks SDL for a 2.1 compatibility context on `window` and makes it current; none on failure.
void* CreateCompatibilityContext(SDL_Window* window);

// Puts back the context that was current when it was made.
class CurrentContextGuard {
public:
    CurrentContextGuard();
    ~CurrentContextGuard();
    CurrentContextGuard(const CurrentContextGuard&) = delete;
    CurrentContextGuard& operator=(const CurrentContextGuard&) = delete;

private:
    SDL_Window* m_window;
    void* m_context;
};

}  // namespace gfx::gl
