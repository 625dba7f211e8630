// gfx::Device: the graphics device the engine and the drawables talk to. It holds every
// state they set and read back, creates resources, and hands draws to its renderer.
// Failures come back as false (or none), never as exceptions.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/device/adapter_types.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/device_state.h"
#include "platform/gfx/device/renderer.h"
#include "platform/gfx/device/resources.h"

namespace gfx {

class Device {
public:
    Device(std::unique_ptr<Renderer> renderer, const PresentParameters& parameters);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Render states 0..255; a number the renderer does not know is kept and read back
    // but never drawn with. False for a number above 255.
    bool SetRenderState(std::uint32_t state, std::uint32_t value);
    std::uint32_t GetRenderState(std::uint32_t state) const;  // 0 above 255
    bool SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value);
    std::uint32_t GetTextureStageState(std::uint32_t stage, std::uint32_t type) const;

    // D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION; other slots fail.
    bool SetTransform(std::uint32_t type, const D3DMATRIX& matrix);
    bool GetTransform(std::uint32_t type, D3DMATRIX& out) const;

    // Lights by index (up to 4095). GetLight and GetLightEnable fail for a light never
    // defined; enabling one that was never set gives it the platform's default record.
    bool SetLight(std::uint32_t index, const D3DLIGHT8& light);
    bool GetLight(std::uint32_t index, D3DLIGHT8& out) const;
    bool LightEnable(std::uint32_t index, bool enable);
    bool GetLightEnable(std::uint32_t index, bool& out) const;

    bool SetMaterial(const D3DMATERIAL8& material);
    const D3DMATERIAL8& GetMaterial() const { return m_state.material; }
    bool SetTexture(std::uint32_t stage, Texture* texture);
    Texture* GetTexture(std::uint32_t stage) const;
    bool SetViewport(const Viewport& viewport);  // false when outside the back buffer
    const Viewport& GetViewport() const { return m_state.viewport; }
    bool SetClipPlane(std::uint32_t index, const D3DPLANE& plane);  // world space
    bool GetClipPlane(std::uint32_t index, D3DPLANE& out) const;
    bool SetVertexShader(std::uint32_t fvf);
    bool SetStreamSource(std::uint32_t stream, VertexBuffer* buffer, std::uint32_t stride);
    bool SetIndices(IndexBuffer* buffer, std::uint32_t baseVertexIndex);
    void ShowCursor(bool show);

    // Loss and reset. Reset puts every state back to its default; resources survive.
    CooperativeLevel TestCooperativeLevel();
    bool Reset(const PresentParameters& parameters);
    const PresentParameters& Parameters() const { return m_parameters; }

    // A frame. Every call fails while the device is lost or not reset.
    bool Clear(std::uint32_t flags, D3DCOLOR color, float z, std::uint32_t stencil);
    bool BeginScene();
    bool EndScene();
    bool Present();
    bool DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount);
    bool DrawIndexedPrimitive(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                              std::uint32_t startIndex, std::uint32_t primitiveCount);
    bool DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices, std::uint32_t stride);
    bool DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                std::uint32_t primitiveCount, const void* indices, std::int32_t indexFormat,
                                const void* vertices, std::uint32_t stride);

    // Resources; none when the arguments are not possible.
    std::unique_ptr<Texture> CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                           std::uint32_t usage, std::int32_t format, std::uint32_t pool);
    std::unique_ptr<VertexBuffer> CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                                     std::uint32_t pool);
    std::unique_ptr<IndexBuffer> CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, std::int32_t format,
                                                   std::uint32_t pool);

    // The back buffer before it is presented, top row first, ARGB.
    bool ReadBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height);
    // The same without waiting for the picture: see Renderer::StartBackBufferRead.
    bool StartBackBufferRead() { return m_renderer->StartBackBufferRead(); }
    bool CollectBackBufferRead(std::vector<std::uint32_t>& pixels, int& width, int& height, bool wait)
    {
        return m_renderer->CollectBackBufferRead(pixels, width, height, wait);
    }
    int BackBufferReadsPending() const { return m_renderer->BackBufferReadsPending(); }
    bool LendBackBufferRead(os::PixelRows& rows, int& slot, bool wait)
    {
        return m_renderer->LendBackBufferRead(rows, slot, wait);
    }
    void ReturnBackBufferRead(int slot) { m_renderer->ReturnBackBufferRead(slot); }

    // For tests and diagnostics.
    const DeviceState& State() const { return m_state; }
    Renderer& GetRenderer() { return *m_renderer; }
    // Makes the device lost, as if another program had taken the screen; once the
    // window can present again it answers "not reset".
    void ForceLoss() { m_lost = true; }

private:
    bool Usable();  // not lost, not waiting for a reset
    bool Submit(const DrawCall& call);
    // A draw of this type, count and stride with the vertex format in force.
    DrawCall CallWith(std::uint32_t type, std::uint32_t primitiveCount, std::uint32_t stride) const;

    std::unique_ptr<Renderer> m_renderer;
    PresentParameters m_parameters;
    DeviceState m_state;
    DirtyState m_dirty;
    bool m_lost = false;
    bool m_inScene = false;
};

}  // namespace gfx
