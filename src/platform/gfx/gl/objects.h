// The renderer's GL context, shared with the GL copies of textures and buffers: a copy
// deletes its GL name while the context lives, and does nothing once it is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/gfx/device/resources.h"
#include "platform/gfx/gl/gl_api.h"
#include "platform/gfx/gl/state_cache.h"

struct SDL_Window;
struct SDL_Thread;

namespace gfx::gl {

struct GlContext {
    SDL_Window* window = nullptr;
    void* context = nullptr;  // SDL_GLContext
    GlCalls calls;
    GlState state {calls};
    // A thread that has the context for a while (the renderer's warm-up); the next
    // MakeCurrent, or the end of the context, waits for it. An SDL thread: SDL frees what
    // it keeps per thread (the current context) only for its own.
    SDL_Thread* holder = nullptr;

    GlContext() = default;
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    void WaitForHolder();
    // Makes this context current on its window unless it already is; false when SDL refuses.
    bool MakeCurrent();
};

// The GL parameters of a texture object that follow the stage's sampler states.
struct SamplerParams {
    GLint minFilter = GL_NEAREST_MIPMAP_LINEAR;
    GLint magFilter = GL_LINEAR;
    GLint wrapS = GL_REPEAT;
    GLint wrapT = GL_REPEAT;
    GLfloat anisotropy = 1.0f;

    bool operator==(const SamplerParams&) const = default;
};

// One GL buffer or texture name standing for a resource.
class GlObject final : public RendererObject {
public:
    enum class Kind {
        Buffer,
        Texture
    };

    GlObject(const std::shared_ptr<GlContext>& owner, Kind kind, GLuint name)
        : m_owner(owner), m_kind(kind), m_name(name)
    { }
    ~GlObject() override;
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    GLuint Name() const { return m_name; }
    bool OwnedBy(const GlContext& context) const { return m_owner.lock().get() == &context; }

    std::uint64_t uploadedVersion = 0;  // the resource version GL holds; 0 for none yet
    SamplerParams sampler;              // textures: what GL has now (its defaults at first)

private:
    std::weak_ptr<GlContext> m_owner;
    Kind m_kind;
    GLuint m_name;
};

// The GL buffer holding `buffer`'s bytes as they are now, bound to `target`; 0 on failure.
GLuint PrepareBuffer(const std::shared_ptr<GlContext>& context, const Buffer& buffer, GLenum target);

// The GL texture holding every level of `texture` as it is now, bound; none on failure.
GlObject* PrepareTexture(const std::shared_ptr<GlContext>& context, Texture& texture);

}  // namespace gfx::gl
