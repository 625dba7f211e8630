// cls3dPolygons: vertices and optional 16-bit indices filled piece by piece and drawn as one
// list of primitives with one material, an optional texture, a position and a rotation.
// Static mode keeps them in device buffers, dynamic mode in plain memory drawn from there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drawables/placement.h"
#include "engine/engine_link.h"
#include "engine/registered_object.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/resources.h"
#include "platform/os/bool16.h"

class cls2dTexture;
class cls3dEngine;

// Position, normal, one set of texture coordinates: the vertex format kPolyVertexFormat.
struct PolyVertex {
    float x, y, z;
    float nx, ny, nz;
    float tu, tv;
};
static_assert(sizeof(PolyVertex) == 32, "the vertex stride the buffers are drawn with");

// D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1.
inline constexpr std::uint32_t kPolyVertexFormat = 274;
// More than any scene holds, and small enough that a byte size never overflows.
inline constexpr std::int32_t kMaxPolyElements = 1 << 26;

class cls3dPolygons final : public RegisteredObject, public Placed {
public:
    // Registers with the current engine.
    cls3dPolygons();
    ~cls3dPolygons() override;
    cls3dPolygons(const cls3dPolygons&) = delete;
    cls3dPolygons& operator=(const cls3dPolygons&) = delete;

    void Initialize(Bool16 DynamicUsage);
    void Cleanup() override;
    // A negative or overflowing range does nothing; a read beyond the storage copies nothing.
    void SetVertexData(const PolyVertex* vData, std::int32_t Offset, std::int32_t cnt);
    void GetVertexData(PolyVertex* vData, std::int32_t Offset, std::int32_t cnt) const;
    void SetIndexData(const std::uint16_t* iData, std::int32_t Offset, std::int32_t cnt);
    void GetIndexData(std::uint16_t* iData, std::int32_t Offset, std::int32_t cnt) const;
    void SetMaterial(const D3DMATERIAL8& nMat) { Material = nMat; }
    void SetPolyFormat(std::uint32_t nPolyFormat) { PolyFormat = nPolyFormat; }
    // Not owned: the texture must outlive its use here, or be replaced first.
    void SetTexture(cls2dTexture* nTex) { Texture = nTex; }
    void SetVisibility(std::uint32_t nVisibility) { Visibility = nVisibility; }
    void SetIndexed(Bool16 nIndexed) { Indexed = nIndexed; }
    Bool16 ChangeBufferSize(std::int32_t NewStaticVCnt, std::int32_t NewStaticICnt);
    void Render(std::int32_t Offset, std::int32_t PolyCnt);
    void StoreData() override;
    void ReStoreData() override;

    // Project-internal, for the engine's registry.
    Bool16 IsDynamic() override { return DynamicUsage; }

    // For tests and diagnostics.
    std::int32_t GetVertexCapacity() const { return VertexCapacity; }
    std::int32_t GetIndexCapacity() const { return IndexCapacity; }
    const gfx::VertexBuffer* GetVertexBuffer() const { return m_vertexBuffer.get(); }
    const gfx::IndexBuffer* GetIndexBuffer() const { return m_indexBuffer.get(); }

private:
    static std::uint32_t MirrorCull(std::uint32_t cull);

    bool ResizeVertices(std::int32_t count);
    bool ResizeIndices(std::int32_t count);
    void ReleaseVertexBuffer();
    void ReleaseIndexBuffer();
    bool SetSurfaceStates();
    bool Draw(std::int32_t Offset, std::int32_t PolyCnt);

    std::uint32_t PolyFormat = 4;
    cls2dTexture* Texture = nullptr;
    D3DMATERIAL8 Material {};
    std::uint32_t Visibility = 3;
    Bool16 Indexed = kFalse16;
    Bool16 DynamicUsage = kFalse16;
    std::int32_t VertexCapacity = 0;
    std::int32_t IndexCapacity = 0;
    std::vector<PolyVertex> Vertices;
    std::vector<std::uint16_t> Indices;
    Bool16 HasSavedIndices = kFalse16;
    std::unique_ptr<gfx::VertexBuffer> m_vertexBuffer;
    std::unique_ptr<gfx::IndexBuffer> m_indexBuffer;

    EngineLink m_engine;  // the engine this object registered with and draws through
};
