// GL copies of resources: made on first use, filled again whenever the resource's
// version moved, deleted with the resource while the renderer's context lives.
#include "platform/gfx/gl/objects.h"

#include <SDL.h>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/gl/features.h"

namespace gfx::gl {

namespace {

struct TextureFormat {
    GLint internalFormat;
    GLenum format;
    GLenum type;
};

// Pixels are little-endian words with the channels from the top bit down as the name
// says, which is what the *_REV packings (and BGRA bytes) describe.
std::optional<TextureFormat> GlTextureFormat(std::int32_t format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        return TextureFormat {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_X8R8G8B8:  // an RGB internal format reads alpha as 1
        return TextureFormat {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
    case D3DFMT_R5G6B5:
        return TextureFormat {GL_RGB8, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
    case D3DFMT_A1R5G5B5:
        return TextureFormat {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_X1R5G5B5:
        return TextureFormat {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
    case D3DFMT_A4R4G4B4:
        return TextureFormat {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
    default:
        return std::nullopt;
    }
}

// The resource's GL copy when it belongs to this context; else a new, empty one.
GlObject* OwnObject(const std::shared_ptr<GlContext>& context, Resource& resource, GlObject::Kind kind)
{
    auto* object = dynamic_cast<GlObject*>(resource.rendererObject.get());
    if (object != nullptr && object->OwnedBy(*context)) {
        return object;
    }
    GLuint name = 0;
    if (kind == GlObject::Kind::Buffer) {
        context->calls(glGenBuffers, 1, &name);
    } else {
        context->calls(glGenTextures, 1, &name);
    }
    if (name == 0) {
        return nullptr;
    }
    auto made = std::make_unique<GlObject>(context, kind, name);
    object = made.get();
    resource.rendererObject = std::move(made);  // a copy of another context deletes itself there
    return object;
}

void UploadLevels(GlCalls& gl, const Texture& texture, const TextureFormat& format)
{
    const std::uint32_t bytesPerPixel = Texture::BytesPerPixel(texture.Format());
    for (std::uint32_t level = 0; level < texture.LevelCount(); ++level) {
        const std::uint32_t width = texture.Width(level);
        const std::uint32_t rowPixels = texture.Pitch(level) / bytesPerPixel;
        if (rowPixels != width) {
            gl(glPixelStorei, GL_UNPACK_ROW_LENGTH, GLint(rowPixels));
        }
        gl(glTexImage2D, GL_TEXTURE_2D, GLint(level), format.internalFormat, GLsizei(width),
           GLsizei(texture.Height(level)), 0, format.format, format.type, texture.LevelBytes(level).data());
        if (rowPixels != width) {
            gl(glPixelStorei, GL_UNPACK_ROW_LENGTH, 0);
        }
    }
}

}  // namespace

GlContext::~GlContext()
{
    WaitForHolder();
}

void GlContext::WaitForHolder()
{
    if (holder != nullptr) {
        SDL_WaitThread(holder, nullptr);  // it lets the context go before it ends
        holder = nullptr;
    }
}

bool GlContext::MakeCurrent()
{
    WaitForHolder();
    if (SDL_GL_GetCurrentContext() == context) {
        return true;
    }
    return SDL_GL_MakeCurrent(window, context) == 0;
}

GlObject::~GlObject()
{
    std::shared_ptr<GlContext> owner = m_owner.lock();
    if (!owner) {
        return;  // the context and every name in it are gone already
    }
    CurrentContextGuard guard;
    if (!owner->MakeCurrent()) {
        return;
    }
    if (m_kind == Kind::Buffer) {
        owner->calls(glDeleteBuffers, 1, &m_name);
        owner->state.ForgetBuffer(m_name);
    } else {
        owner->calls(glDeleteTextures, 1, &m_name);
        owner->state.ForgetTexture(m_name);
    }
}

GLuint PrepareBuffer(const std::shared_ptr<GlContext>& context, const Buffer& buffer, GLenum target)
{
    // Drawing reads the buffer, but its GL copy is the renderer's to keep up to date.
    auto& resource = const_cast<Buffer&>(buffer);
    GlObject* object = OwnObject(context, resource, GlObject::Kind::Buffer);
    if (object == nullptr) {
        return 0;
    }
    context->state.BindBuffer(target, object->Name());
    if (object->uploadedVersion != buffer.Version()) {
        const GLenum usage = (buffer.Usage() & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
        context->calls(glBufferData, target, GLsizeiptr(buffer.Length()), buffer.Bytes().data(), usage);
        object->uploadedVersion = buffer.Version();
    }
    return object->Name();
}

GlObject* PrepareTexture(const std::shared_ptr<GlContext>& context, Texture& texture)
{
    const std::optional<TextureFormat> format = GlTextureFormat(texture.Format());
    if (!format || texture.LevelCount() == 0) {
        return nullptr;
    }
    GlObject* object = OwnObject(context, texture, GlObject::Kind::Texture);
    if (object == nullptr) {
        return nullptr;
    }
    context->state.BindTexture(object->Name());
    if (object->uploadedVersion == texture.Version()) {
        return object;
    }
    if (object->uploadedVersion == 0) {
        // Only the levels the texture has: mipmapped filters then work on a single level too.
        context->calls(glTexParameteri, GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(texture.LevelCount() - 1));
    }
    UploadLevels(context->calls, texture, *format);
    object->uploadedVersion = texture.Version();
    return object;
}

}  // namespace gfx::gl
