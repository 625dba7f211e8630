// The device's frames: loss and reset, scenes, clears, presents and draws, and resource
// creation. Every draw is checked against its buffers before a renderer sees it, so no
// renderer ever reads outside a buffer.
#include "platform/gfx/device/device.h"

#include <cstring>
#include <new>

namespace gfx {

namespace {

// Runs a frame as a chain of gates: BeginScene opens it, a draw method checks its own sources and
// fills a DrawCall, and Submit makes the shared checks and calls the renderer. m_lost and
// m_inScene decide whether a draw may go on, and a successful Reset clears both. m_state and
// m_dirty travel to the renderer together, and a draw that succeeds empties m_dirty. Resource
// creation stands apart from the frame and does not ask whether the device is lost.
constexpr std::uint32_t kClearFlags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;

// Vertices (or indices) that `count` primitives of `type` take; 0 for an unknown type.
// 64-bit: 3 × a 32-bit count does not fit in 32 bits.
std::uint64_t VerticesNeeded(std::uint32_t type, std::uint32_t count)
{
    // 0x60000000 triangles need 0x120000000 vertices; in 32 bits that would wrap to 0x20000000 and
    // could pass a bounds check. A list of zero primitives also gives 0, so Submit refuses it like
    // an unknown type.
    const std::uint64_t n = count;
    switch (type) {
    case D3DPT_POINTLIST:
        return n;
    case D3DPT_LINELIST:
        return 2 * n;
    case D3DPT_LINESTRIP:
        return n + 1;
    case D3DPT_TRIANGLELIST:
        return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        return n + 2;
    default:
        return 0;
    }
}

// Bytes per index, or 0 for a format that is not an index format. Callers must refuse 0 before
// they divide by it or scan with it.
std::uint32_t IndexSize(std::int32_t format)
{
    switch (format) {
    case D3DFMT_INDEX16:
        return 2;
    case D3DFMT_INDEX32:
        return 4;
    default:
        return 0;
    }
}

bool HasStencil(std::int32_t depthFormat)
{
    return depthFormat == D3DFMT_D15S1 || depthFormat == D3DFMT_D24S8 || depthFormat == D3DFMT_D24X4S4;
}

// True when each of `count` indices of `indexSize` bytes at `bytes` lies in [low, low + range).
bool IndicesWithin(const void* bytes, std::uint64_t count, std::uint32_t indexSize, std::uint32_t low,
                   std::uint32_t range)
{
    // Any size other than 2 is read as 4 bytes, so the size must have been checked before. memcpy
    // is used because a caller's pointer need not be aligned for the index type.
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t index = 0;
        if (indexSize == 2) {
            std::uint16_t shortIndex = 0;
            std::memcpy(&shortIndex, data + i * 2, 2);
            index = shortIndex;
        } else {
            std::memcpy(&index, data + i * 4, 4);
        }
        // Unsigned difference: an index below `low` wraps to a huge value and fails.
        if (index - low >= range) {
            return false;
        }
    }
    return true;
}

}  // namespace

// One flag covers both bad conditions: a lost device and one waiting for a reset differ only in
// what the renderer says about being presentable.
bool Device::Usable()
{
    return !m_lost;
}

// Loss sticks: when the window can present again, m_lost stays set and the answer moves from
// DeviceLost to DeviceNotReset. A successful Reset brings it back to Ok.
CooperativeLevel Device::TestCooperativeLevel()
{
    if (!m_renderer->IsPresentable()) {
        m_lost = true;
        return CooperativeLevel::DeviceLost;
    }
    return m_lost ? CooperativeLevel::DeviceNotReset : CooperativeLevel::Ok;
}

bool Device::Reset(const PresentParameters& parameters)
{
    // The open scene ends even if the reset then fails, so a new BeginScene is needed either way.
    m_inScene = false;
    // A window that cannot show anything cannot be reset into either.
    if (!m_renderer->IsPresentable() || !m_renderer->Reset(parameters)) {
        // On failure the old parameters and state stay in place, but nothing can be drawn until a
        // later Reset succeeds.
        m_lost = true;
        return false;
    }
    m_parameters = parameters;
    // The defaults hold null textures, streams and indices, so callers must bind their resources
    // again. Marking everything dirty makes the next draw hand the renderer the whole state, not
    // just later changes.
    m_state = DeviceState::Defaults(parameters);
    m_dirty.MarkAll();
    m_lost = false;
    return true;
}

bool Device::Clear(std::uint32_t flags, D3DCOLOR color, float z, std::uint32_t stencil)
{
    if (!Usable() || (flags & ~kClearFlags) != 0) {
        return false;
    }
    // Depth and stencil can be cleared only if the device was set up with them; asking for a
    // missing one fails the whole call, colour included.
    if ((flags & D3DCLEAR_ZBUFFER) && !m_parameters.EnableAutoDepthStencil) {
        return false;
    }
    if ((flags & D3DCLEAR_STENCIL) &&
        !(m_parameters.EnableAutoDepthStencil && HasStencil(m_parameters.AutoDepthStencilFormat))) {
        return false;
    }
    // Written as a negated range so that NaN fails too. Without the depth flag z is not looked at.
    if ((flags & D3DCLEAR_ZBUFFER) && !(z >= 0.0f && z <= 1.0f)) {
        return false;
    }
    if (flags == 0) {
        return true;  // nothing asked, nothing to do
    }
    // m_dirty is not emptied here, so the next draw still receives every pending change.
    return m_renderer->Clear(m_state, m_dirty, flags, color, z, stencil);
}

// Asks the renderer about presentability at the start of the frame, so a loss is noticed even if
// nobody calls TestCooperativeLevel. A second BeginScene before EndScene fails and leaves the
// first scene open.
bool Device::BeginScene()
{
    if (!m_lost && !m_renderer->IsPresentable()) {
        m_lost = true;
    }
    if (!Usable() || m_inScene) {
        return false;
    }
    m_inScene = true;
    return true;
}

// Draws are refused from here until the next BeginScene.
bool Device::EndScene()
{
    if (!m_inScene) {
        return false;
    }
    m_inScene = false;
    return true;
}

bool Device::Present()
{
    // The window may have become unpresentable since BeginScene, so it is asked again before the
    // picture is shown.
    if (!m_lost && !m_renderer->IsPresentable()) {
        m_lost = true;
    }
    if (!Usable()) {
        return false;
    }
    return m_renderer->Present();
}

// The checks every draw shares; the callers have checked their own sources.
bool Device::Submit(const DrawCall& call)
{
    if (!Usable() || !m_inScene) {
        return false;
    }
    if (VerticesNeeded(call.primitiveType, call.primitiveCount) == 0) {
        return false;
    }
    // The stride may be larger than the vertex, which leaves unused bytes between vertices, but
    // not smaller: a 24-byte vertex passes with stride 32 and fails with 20.
    const std::uint32_t vertexSize = VertexSize(call.vertexFormat);
    if (vertexSize == 0 || call.stride < vertexSize) {
        return false;
    }
    if (!m_renderer->Draw(m_state, m_dirty, call)) {
        return false;
    }
    // Emptied only after the renderer accepted the draw; after a failed one the marks stay and go
    // out with the next draw.
    m_dirty.Clear();
    return true;
}

// Fills what all four draw forms have in common and leaves the vertex and index sources to the
// caller.
DrawCall Device::CallWith(std::uint32_t type, std::uint32_t primitiveCount, std::uint32_t stride) const
{
    DrawCall call;
    call.primitiveType = type;
    call.primitiveCount = primitiveCount;
    call.vertexFormat = m_state.vertexFormat;
    call.stride = stride;
    return call;
}

bool Device::DrawPrimitive(std::uint32_t type, std::uint32_t startVertex, std::uint32_t primitiveCount)
{
    const VertexBuffer* buffer = m_state.streamSource;
    const std::uint32_t stride = m_state.streamStride;
    if (buffer == nullptr || stride == 0) {
        return false;
    }
    const std::uint64_t needed = VerticesNeeded(type, primitiveCount);
    // The division counts whole vertices: 100 bytes at stride 32 hold 3, so one triangle from
    // vertex 1 needs 4 and fails. The sum is 64-bit so that a large startVertex cannot wrap.
    if (std::uint64_t(startVertex) + needed > buffer->Length() / stride) {
        return false;
    }
    DrawCall call = CallWith(type, primitiveCount, stride);
    call.vertexBuffer = buffer;
    call.startVertex = startVertex;
    call.numVertices = std::uint32_t(needed);
    return Submit(call);
}

bool Device::DrawIndexedPrimitive(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                  std::uint32_t startIndex, std::uint32_t primitiveCount)
{
    const VertexBuffer* vertices = m_state.streamSource;
    const IndexBuffer* indices = m_state.indices;
    const std::uint32_t stride = m_state.streamStride;
    // The frame comes first here: the index scan below is the one costly check.
    if (!Usable() || !m_inScene) {
        return false;
    }
    if (vertices == nullptr || indices == nullptr || stride == 0 || numVertices == 0) {
        return false;
    }
    const std::uint32_t indexSize = IndexSize(indices->Format());
    const std::uint64_t indexCount = VerticesNeeded(type, primitiveCount);
    // An unknown type gives a count of 0 and gets past this check; Submit refuses it later.
    if (indexSize == 0 || std::uint64_t(startIndex) + indexCount > indices->Length() / indexSize) {
        return false;
    }
    // Base 100, minIndex 10 and 20 vertices end at 130, so the buffer must hold 130 vertices.
    // Indices 10 to 29 then reach vertices 110 to 129.
    const std::uint64_t vertexEnd = std::uint64_t(m_state.baseVertexIndex) + minIndex + numVertices;
    if (vertexEnd > vertices->Length() / stride) {
        return false;
    }
    // A range that passed is remembered on the buffer, so repeating the same draw skips the scan.
    // The version is part of the key, so a result counts only for the version it was scanned at.
    // Just one range is kept, and a failed one is never stored.
    const IndexBuffer::CheckedRange range {indices->Version(), startIndex, indexCount, minIndex, numVertices};
    if (!(indices->lastChecked == range)) {
        const std::uint8_t* first = indices->Bytes().data() + std::uint64_t(startIndex) * indexSize;
        if (!IndicesWithin(first, indexCount, indexSize, minIndex, numVertices)) {
            return false;
        }
        indices->lastChecked = range;
    }
    DrawCall call = CallWith(type, primitiveCount, stride);
    call.vertexBuffer = vertices;
    call.indexBuffer = indices;
    call.indexFormat = indices->Format();
    call.startIndex = startIndex;
    call.baseVertexIndex = m_state.baseVertexIndex;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    return Submit(call);
}

bool Device::DrawPrimitiveUP(std::uint32_t type, std::uint32_t primitiveCount, const void* vertices,
                             std::uint32_t stride)
{
    const std::uint64_t needed = VerticesNeeded(type, primitiveCount);
    // numVertices is 32-bit, so a larger need is refused rather than cut short. The caller must
    // supply at least `needed` times `stride` bytes, which cannot be checked here.
    if (vertices == nullptr || needed > 0xFFFFFFFFu) {
        return false;
    }
    DrawCall call = CallWith(type, primitiveCount, stride);
    call.userVertices = vertices;
    call.numVertices = std::uint32_t(needed);
    return Submit(call);
}

bool Device::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t numVertices,
                                    std::uint32_t primitiveCount, const void* indices, std::int32_t indexFormat,
                                    const void* vertices, std::uint32_t stride)
{
    const std::uint32_t indexSize = IndexSize(indexFormat);
    // Checked before the scan so that no caller memory is read for a draw that cannot happen.
    if (!Usable() || !m_inScene || indices == nullptr || vertices == nullptr || indexSize == 0) {
        return false;
    }
    // Keeps minIndex + numVertices within 32 bits, which the null renderer relies on when it sizes
    // its copy of the vertices.
    if (numVertices == 0 || std::uint64_t(minIndex) + numVertices > 0xFFFFFFFFu) {
        return false;
    }
    // The caller's memory has no length to check; its indices at least must stay within
    // the vertices it says it has.
    if (!IndicesWithin(indices, VerticesNeeded(type, primitiveCount), indexSize, minIndex, numVertices)) {
        return false;
    }
    DrawCall call = CallWith(type, primitiveCount, stride);
    // The pointer is to vertex 0, not to minIndex: indices count from the start of the caller's
    // array.
    call.userVertices = vertices;
    call.userIndices = indices;
    call.indexFormat = indexFormat;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    return Submit(call);
}

std::unique_ptr<Texture> Device::CreateTexture(std::uint32_t width, std::uint32_t height, std::uint32_t levels,
                                               std::uint32_t usage, std::int32_t format, std::uint32_t pool)
{
    // Only the pool is checked here; the other arguments go to Texture::Create as they are.
    if (pool > D3DPOOL_SYSTEMMEM) {
        return nullptr;
    }
    return Texture::Create(width, height, levels, usage, format, pool);
}

std::unique_ptr<VertexBuffer> Device::CreateVertexBuffer(std::uint32_t length, std::uint32_t usage, std::uint32_t fvf,
                                                         std::uint32_t pool)
{
    if (length == 0 || pool > D3DPOOL_SYSTEMMEM) {
        return nullptr;
    }
    // Running out of memory becomes a null result, since callers expect no exceptions from the
    // device.
    try {
        return std::make_unique<VertexBuffer>(length, usage, fvf, pool);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<IndexBuffer> Device::CreateIndexBuffer(std::uint32_t length, std::uint32_t usage, std::int32_t format,
                                                       std::uint32_t pool)
{
    // An index buffer made here has a format with a known index size, so indexed draws can divide
    // by it.
    if (length == 0 || IndexSize(format) == 0 || pool > D3DPOOL_SYSTEMMEM) {
        return nullptr;
    }
    try {
        return std::make_unique<IndexBuffer>(length, usage, format, pool);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool Device::ReadBackBuffer(std::vector<std::uint32_t>& pixels, int& width, int& height)
{
    return m_renderer->ReadBackBuffer(pixels, width, height);
}

}  // namespace gfx
