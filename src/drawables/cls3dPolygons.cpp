// Polygon buffers: storage that grows as data are written, the draw with its material,
// texture, blending and cull states, and the store and rebuild around a device reset.
#include "drawables/cls3dPolygons.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

#include "drawables/cls2dTexture.h"
#include "engine/cls3dEngine.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace {

// Offsets, counts and capacities are in elements everywhere in the class; these two sizes turn
// them into the bytes that buffers and draw strides need.
constexpr std::uint32_t kVertexBytes = sizeof(PolyVertex);
constexpr std::uint32_t kIndexBytes = sizeof(std::uint16_t);

// A range of elements that starts and ends inside 0 .. 2^31 − 1.
bool ValidRange(std::int32_t offset, std::int32_t count)
{
    // The sum is taken in 64 bits, so offset 2147483647 with count 1 is refused instead of
    // wrapping. Callers rely on this when they later add Offset and cnt as 32-bit numbers.
    return offset >= 0 && count >= 0 && std::int64_t(offset) + count <= INT32_MAX;
}

// Vertices (or indices) that `count` primitives of `type` use; 0 for an unknown type.
std::uint64_t ElementsNeeded(std::uint32_t type, std::uint64_t count)
{
    // Four triangles need 12 elements as a list but 6 as a strip or fan, because each triangle
    // after the first adds one corner. With a 64-bit count, 3 * count cannot wrap for a count that
    // began as 32 bits.
    switch (type) {
    case D3DPT_POINTLIST:
        return count;
    case D3DPT_LINELIST:
        return 2 * count;
    case D3DPT_LINESTRIP:
        return count + 1;
    case D3DPT_TRIANGLELIST:
        return 3 * count;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return count + 2;
    default:
        return 0;
    }
}

template <class T>
bool ResizeArray(std::vector<T>& array, std::int32_t& capacity, std::int32_t count)
{
    if (count == capacity)
        return true;
    try {
        // The capacity is changed only after this succeeds, so running out of memory leaves both
        // the array and its recorded size as they were. Shrinking drops the tail.
        array.resize(size_t(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity = count;
    return true;
}

// The first `bytes` of a buffer (as many as it has), or nothing without a buffer.
std::vector<std::uint8_t> FrontBytes(const gfx::Buffer* buffer, std::uint64_t bytes)
{
    // The result is a copy, so the caller may release the buffer and still write the old contents
    // into its successor.
    if (!buffer)
        return {};
    std::span<const std::uint8_t> all = buffer->Bytes();
    const size_t n = size_t(std::min<std::uint64_t>(bytes, all.size()));
    return std::vector<std::uint8_t>(all.begin(), all.begin() + std::ptrdiff_t(n));
}

// Writes `bytes` at byte `offset` of the buffer; nothing to write always succeeds.
bool WriteBytes(gfx::Buffer& buffer, std::uint64_t offset, const void* bytes, std::uint64_t size)
{
    if (size == 0)
        return true;
    // The range is checked in 64 bits before offset and size are narrowed for Lock. A range that
    // does not fit is refused whole, never written in part.
    if (offset + size > buffer.Length())
        return false;
    std::uint8_t* target = nullptr;
    if (!buffer.Lock(std::uint32_t(offset), std::uint32_t(size), target))
        return false;
    std::memcpy(target, bytes, size_t(size));
    return buffer.Unlock();
}

// Reads without a lock: the bytes are read only, and a lock would make the renderer upload them again.
bool ReadBytes(const gfx::Buffer* buffer, std::uint64_t offset, void* out, std::uint64_t size)
{
    if (!buffer || offset + size > buffer->Length())
        return false;
    if (size != 0)
        std::memcpy(out, buffer->Bytes().data() + offset, size_t(size));
    return true;
}

}  // namespace

cls3dPolygons::cls3dPolygons() : m_engine(EngineLink::ToCurrent())
{
    if (cls3dEngine* engine = m_engine.Get())
        engine->RegisterObject(this, kRegistryPolygons);
}

cls3dPolygons::~cls3dPolygons()
{
    // Cleanup gives up the buffers and the texture but not the place in the registry, so an object
    // can be cleaned up and used again. Only destruction unregisters it.
    Cleanup();
    // An engine destroyed before this object has no registry left to leave.
    if (cls3dEngine* engine = m_engine.Get())
        engine->UnregisterObject(this);
}

void cls3dPolygons::Initialize(Bool16 dynamicUsage)
{
    // Storage of an earlier life belongs to the other mode's layout: start empty.
    ReleaseVertexBuffer();
    ReleaseIndexBuffer();
    Vertices.clear();
    Indices.clear();
    // The capacities must fall to zero along with the storage. Otherwise the next SetVertexData or
    // SetIndexData would find its range already covered and skip the allocation.
    VertexCapacity = 0;
    IndexCapacity = 0;
    HasSavedIndices = kFalse16;

    m_placement = Placement();
    PolyFormat = D3DPT_TRIANGLELIST;
    if (const cls3dEngine* engine = m_engine.Get())
        Material = engine->GetDefaultMaterial();
    Visibility = D3DCULL_CCW;
    DynamicUsage = dynamicUsage;
}

void cls3dPolygons::Cleanup()
{
    // Capacities and the Vertices and Indices arrays are left alone: ReStoreData takes the size
    // and contents of new buffers from them.
    ReleaseVertexBuffer();
    ReleaseIndexBuffer();
    Texture = nullptr;
}

// Only this object's own buffer is unbound, so a stream set by another object stays in place. The
// comparison and the unbinding have to come before the reset, while the pointer still names a live
// buffer. ReleaseIndexBuffer follows the same order.
void cls3dPolygons::ReleaseVertexBuffer()
{
    // The device must not keep a stream source that is gone.
    if (m_vertexBuffer && Device && Device->State().streamSource == m_vertexBuffer.get())
        Device->SetStreamSource(0, nullptr, 0);
    m_vertexBuffer.reset();
}

void cls3dPolygons::ReleaseIndexBuffer()
{
    if (m_indexBuffer && Device && Device->State().indices == m_indexBuffer.get())
        Device->SetIndices(nullptr, 0);
    m_indexBuffer.reset();
}

// Writing past the capacity grows the storage to exactly Offset + cnt and keeps what was there:
// with capacity 4, three vertices written at 3 give capacity 6, and vertices 0 to 2 survive. Each
// growth of a static buffer copies its contents, so a caller that writes in small pieces does
// better to call ChangeBufferSize with the final size first.
void cls3dPolygons::SetVertexData(const PolyVertex* vData, std::int32_t Offset, std::int32_t cnt)
{
    if (!ValidRange(Offset, cnt) || (!vData && cnt > 0))
        return;
    if (VertexCapacity < Offset + cnt && !IsTrue(ChangeBufferSize(Offset + cnt, 0)))
        return;
    if (IsTrue(DynamicUsage)) {
        if (size_t(Offset) + size_t(cnt) <= Vertices.size())
            std::copy_n(vData, cnt, Vertices.begin() + Offset);
        return;
    }
    if (m_vertexBuffer)
        WriteBytes(*m_vertexBuffer, std::uint64_t(Offset) * kVertexBytes, vData, std::uint64_t(cnt) * kVertexBytes);
}

// A range that is not wholly inside the capacity copies nothing and leaves vData untouched. No
// result reports this, so the caller must keep to the capacity.
void cls3dPolygons::GetVertexData(PolyVertex* vData, std::int32_t Offset, std::int32_t cnt) const
{
    if (!ValidRange(Offset, cnt) || !vData || VertexCapacity < Offset + cnt)
        return;
    if (IsTrue(DynamicUsage)) {
        if (size_t(Offset) + size_t(cnt) <= Vertices.size())
            std::copy_n(Vertices.begin() + Offset, cnt, vData);
        return;
    }
    ReadBytes(m_vertexBuffer.get(), std::uint64_t(Offset) * kVertexBytes, vData, std::uint64_t(cnt) * kVertexBytes);
}

void cls3dPolygons::SetIndexData(const std::uint16_t* iData, std::int32_t Offset, std::int32_t cnt)
{
    if (!ValidRange(Offset, cnt) || (!iData && cnt > 0))
        return;
    // The zero leaves the vertex storage alone; SetVertexData does the reverse for the indices.
    if (IndexCapacity < Offset + cnt && !IsTrue(ChangeBufferSize(0, Offset + cnt)))
        return;
    if (IsTrue(DynamicUsage)) {
        if (size_t(Offset) + size_t(cnt) <= Indices.size())
            std::copy_n(iData, cnt, Indices.begin() + Offset);
        return;
    }
    if (m_indexBuffer)
        WriteBytes(*m_indexBuffer, std::uint64_t(Offset) * kIndexBytes, iData, std::uint64_t(cnt) * kIndexBytes);
}

void cls3dPolygons::GetIndexData(std::uint16_t* iData, std::int32_t Offset, std::int32_t cnt) const
{
    if (!ValidRange(Offset, cnt) || !iData || IndexCapacity < Offset + cnt)
        return;
    if (IsTrue(DynamicUsage)) {
        if (size_t(Offset) + size_t(cnt) <= Indices.size())
            std::copy_n(Indices.begin() + Offset, cnt, iData);
        return;
    }
    ReadBytes(m_indexBuffer.get(), std::uint64_t(Offset) * kIndexBytes, iData, std::uint64_t(cnt) * kIndexBytes);
}

// The counts are new totals, not additions, and a count of zero or less leaves that storage
// unchanged. Vertices go first, so when the indices fail the vertices already have their new size.
Bool16 cls3dPolygons::ChangeBufferSize(std::int32_t NewStaticVCnt, std::int32_t NewStaticICnt)
{
    if (NewStaticVCnt > 0 && !ResizeVertices(NewStaticVCnt))
        return kFalse16;
    if (NewStaticICnt > 0 && !ResizeIndices(NewStaticICnt))
        return kFalse16;
    return kTrue16;
}

bool cls3dPolygons::ResizeVertices(std::int32_t count)
{
    // The limit is tested before anything is released, so a refused size leaves the old contents
    // intact.
    if (count > kMaxPolyElements)
        return false;
    if (IsTrue(DynamicUsage))
        return ResizeArray(Vertices, VertexCapacity, count);
    // An equal count is not enough by itself: after a release the capacity remains while the
    // buffer is gone, and the same count must then create it again.
    if (m_vertexBuffer && count == VertexCapacity)
        return true;
    // The smaller of the two sizes survives: going from 100 vertices to 60 keeps the first 60,
    // going from 60 to 100 keeps all 60.
    const std::uint64_t keep = std::uint64_t(std::min(VertexCapacity, count)) * kVertexBytes;
    const std::vector<std::uint8_t> kept = FrontBytes(m_vertexBuffer.get(), keep);
    ReleaseVertexBuffer();
    // The size is recorded even when no buffer can be created, so a later call with the same count
    // tries again.
    VertexCapacity = count;
    if (Device)
        m_vertexBuffer =
            Device->CreateVertexBuffer(std::uint32_t(count) * kVertexBytes, 0, kPolyVertexFormat, D3DPOOL_MANAGED);
    return m_vertexBuffer && WriteBytes(*m_vertexBuffer, 0, kept.data(), kept.size());
}

bool cls3dPolygons::ResizeIndices(std::int32_t count)
{
    if (count > kMaxPolyElements)
        return false;
    if (IsTrue(DynamicUsage))
        return ResizeArray(Indices, IndexCapacity, count);
    if (m_indexBuffer && count == IndexCapacity)
        return true;
    const std::uint64_t keep = std::uint64_t(std::min(IndexCapacity, count)) * kIndexBytes;
    const std::vector<std::uint8_t> kept = FrontBytes(m_indexBuffer.get(), keep);
    ReleaseIndexBuffer();
    IndexCapacity = count;
    if (Device)
        m_indexBuffer =
            Device->CreateIndexBuffer(std::uint32_t(count) * kIndexBytes, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    // On a first allocation nothing was kept, and writing zero bytes counts as success, so the
    // result then depends only on the buffer having been created.
    return m_indexBuffer && WriteBytes(*m_indexBuffer, 0, kept.data(), kept.size());
}

std::uint32_t cls3dPolygons::MirrorCull(std::uint32_t cull)
{
    if (cull == D3DCULL_CW)
        return D3DCULL_CCW;
    if (cull == D3DCULL_CCW)
        return D3DCULL_CW;
    return D3DCULL_NONE;
}

void cls3dPolygons::Render(std::int32_t Offset, std::int32_t PolyCnt)
{
    cls3dEngine* engine = m_engine.Get();
    if (!engine || !Device || !Device->SetVertexShader(kPolyVertexFormat))
        return;
    const D3DMATRIX& translation = m_placement.Translation();
    const D3DMATRIX& rotation = m_placement.Rotation();
    // The shadow pass brings its own material, texture and alpha states.
    const bool shadowPass = IsTrue(engine->IsShadowPass());
    if (shadowPass) {
        if (!engine->SetWorldTransformShadowed(translation, rotation, engine->GetShadowMatrix()))
            return;
    } else if (!engine->SetWorldTransform(translation, rotation) || !SetSurfaceStates()) {
        return;
    }
    // A Visibility of zero leaves whatever cull mode the device already has.
    if (Visibility != 0) {
        // A mirrored view turns every winding around.
        const std::uint32_t cull = IsTrue(engine->IsReflectionPass()) ? MirrorCull(Visibility) : Visibility;
        if (!Device->SetRenderState(D3DRS_CULLMODE, cull))
            return;
    }
    if (!Draw(Offset, PolyCnt))
        return;
    // SetSurfaceStates returns early for an opaque surface without touching the blend state, so
    // blending switched on here must not carry over into the next draw.
    if (!shadowPass)
        Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
}

// Texture, material and, when either is see-through, blending with the alpha that shows.
bool cls3dPolygons::SetSurfaceStates()
{
    // Without a texture the null pointer is still passed to SetTexture below, which clears the
    // stage so that the previous draw's texture does not show on this surface.
    gfx::Texture* platformTexture = Texture ? Texture->GetTexture() : nullptr;
    bool keyed = false;
    if (platformTexture) {
        // A texture with a single level has no smaller levels to blend between, so mip filtering
        // is switched off for it.
        const std::uint32_t mip = platformTexture->LevelCount() == 1 ? D3DTEXF_NONE : D3DTEXF_LINEAR;
        if (!Device->SetTextureStageState(0, D3DTSS_MIPFILTER, mip))
            return false;
        keyed = Texture->GetColorKey() != 0 || IsTrue(Texture->HasEditedAlpha());
    }
    if (!Device->SetTexture(0, platformTexture) || !Device->SetMaterial(Material))
        return false;
    const bool opaque = Material.Diffuse.a == 1.0f;
    if (opaque && !keyed)
        return true;
    if (!Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1))
        return false;
    // Argument 1 is the material's alpha, argument 2 the texture's.
    const std::uint32_t op = opaque ? D3DTOP_SELECTARG2 : keyed ? D3DTOP_MODULATE : D3DTOP_SELECTARG1;
    // With material alpha 0.5 and a keyed texture the two are multiplied: a texel of alpha 1 shows
    // at 0.5 and one of alpha 0 vanishes. An opaque material takes the texture's alpha alone, and
    // an unkeyed texture leaves the material's 0.5 everywhere.
    return Device->SetTextureStageState(0, D3DTSS_ALPHAOP, op);
}

bool cls3dPolygons::Draw(std::int32_t Offset, std::int32_t PolyCnt)
{
    if (PolyCnt <= 0)
        return false;
    const std::uint32_t count = std::uint32_t(PolyCnt);
    // Ten triangles of an indexed list need 30 indices, and an unknown PolyFormat gives 0. Only
    // the array branch uses this number; it also ignores Offset and draws from the front.
    const std::uint64_t needed = ElementsNeeded(PolyFormat, count);
    if (IsTrue(DynamicUsage)) {
        // Our arrays have no length the device could check: the draw must stay inside them.
        if (needed == 0 || needed > (IsTrue(Indexed) ? Indices.size() : Vertices.size()))
            return false;
        if (IsTrue(Indexed))
            return Device->DrawIndexedPrimitiveUP(PolyFormat, 0, std::uint32_t(Vertices.size()), count, Indices.data(),
                                                  D3DFMT_INDEX16, Vertices.data(), kVertexBytes);
        return Device->DrawPrimitiveUP(PolyFormat, count, Vertices.data(), kVertexBytes);
    }
    if (Offset < 0 || !Device->SetStreamSource(0, m_vertexBuffer.get(), kVertexBytes))
        return false;
    // Offset counts vertices here but indices in the indexed draw below, where 6 skips the first
    // two triangles of a list.
    if (!IsTrue(Indexed))
        return Device->DrawPrimitive(PolyFormat, std::uint32_t(Offset), count);
    return Device->SetIndices(m_indexBuffer.get(), 0) &&
           Device->DrawIndexedPrimitive(PolyFormat, 0, std::uint32_t(VertexCapacity), std::uint32_t(Offset), count);
}

void cls3dPolygons::StoreData()
{
    // In dynamic mode the arrays are already the only storage. In static mode they serve as the
    // copy that outlives the buffers.
    if (IsTrue(DynamicUsage) || !m_vertexBuffer)
        return;
    try {
        Vertices.resize(size_t(VertexCapacity));
        if (m_indexBuffer)
            Indices.resize(size_t(IndexCapacity));
    } catch (const std::bad_alloc&) {
        return;
    }
    if (!ReadBytes(m_vertexBuffer.get(), 0, Vertices.data(), std::uint64_t(Vertices.size()) * kVertexBytes))
        return;
    // The flag is cleared first, so that indices saved by an earlier call are not written back
    // when this one has none to save.
    HasSavedIndices = kFalse16;
    if (m_indexBuffer && ReadBytes(m_indexBuffer.get(), 0, Indices.data(), std::uint64_t(Indices.size()) * kIndexBytes))
        HasSavedIndices = kTrue16;
}

void cls3dPolygons::ReStoreData()
{
    // ChangeBufferSize creates a buffer that is gone and leaves one of the right size in place;
    // either way the saved contents are then written from the start.
    if (IsTrue(DynamicUsage) || !IsTrue(ChangeBufferSize(VertexCapacity, IndexCapacity)) || !m_vertexBuffer)
        return;
    // WriteBytes refuses a range longer than the buffer, so the length is cut to fit: 100 saved
    // vertices and a capacity since reduced to 60 restore the first 60.
    const std::uint64_t vertexBytes = std::min<std::uint64_t>(Vertices.size() * kVertexBytes, m_vertexBuffer->Length());
    if (!WriteBytes(*m_vertexBuffer, 0, Vertices.data(), vertexBytes))
        return;
    if (IsTrue(HasSavedIndices) && m_indexBuffer) {
        const std::uint64_t indexBytes = std::min<std::uint64_t>(Indices.size() * kIndexBytes, m_indexBuffer->Length());
        WriteBytes(*m_indexBuffer, 0, Indices.data(), indexBytes);
    }
}
