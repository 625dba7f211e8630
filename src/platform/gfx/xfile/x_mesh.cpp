// gfx::xfile::XMesh buffers, adjacency, normals and subset drawing. Loading lives in
// x_mesh_load.cpp, optimisation in x_mesh_optimize.cpp.
#include "platform/gfx/xfile/x_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"

namespace gfx::xfile {

namespace {

constexpr std::uint32_t kMaxVertices = 65535;
constexpr std::uint32_t kNoFace = 0xFFFFFFFFu;

template <typename T>
std::span<std::uint8_t> AsBytes(std::vector<T>& v)
{
    return {reinterpret_cast<std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

template <typename T>
std::span<const std::uint8_t> AsBytes(const std::vector<T>& v)
{
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

struct Vec3 {
    float x, y, z;
};

// A vertex has a handful of edges: insertion sort, unless a mesh gives it many.
void SortBucket(std::span<std::uint64_t> bucket)
{
    if (bucket.size() > 16) {
        std::sort(bucket.begin(), bucket.end());
        return;
    }
    for (std::size_t i = 1; i < bucket.size(); ++i) {
        const std::uint64_t item = bucket[i];
        std::size_t k = i;
        for (; k > 0 && bucket[k - 1] > item; --k) {
            bucket[k] = bucket[k - 1];
        }
        bucket[k] = item;
    }
}

// A bucket of edges sorted by (higher vertex, edge number): within a run of one edge, a
// face's neighbour is the run's first face, or for that face the next other one.
void LinkRuns(std::span<const std::uint64_t> bucket, std::vector<std::uint32_t>& out)
{
    for (std::size_t start = 0; start < bucket.size();) {
        std::size_t end = start + 1;
        while (end < bucket.size() && bucket[end] >> 32 == bucket[start] >> 32) {
            ++end;
        }
        const auto first = std::uint32_t(bucket[start]) / 3;
        std::uint32_t second = kNoFace;
        for (std::size_t k = start + 1; k < end && second == kNoFace; ++k) {
            const std::uint32_t face = std::uint32_t(bucket[k]) / 3;
            second = face != first ? face : kNoFace;
        }
        for (std::size_t k = start; k < end; ++k) {
            const auto edge = std::uint32_t(bucket[k]);
            out[edge] = edge / 3 != first ? first : second;
        }
        start = end;
    }
}

}  // namespace

XMesh::XMesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t fvf)
    : m_fvf(fvf), m_stride(VertexSize(fvf)), m_numVertices(vertices), m_vertices(std::size_t(vertices) * m_stride, 0),
      m_indices(std::size_t(faces) * 3, 0), m_attributes(faces, 0)
{ }

XMesh::XMesh(std::uint32_t fvf, std::vector<std::uint8_t> vertices, std::vector<std::uint16_t> indices,
             std::vector<std::uint32_t> attributes)
    : m_fvf(fvf), m_stride(VertexSize(fvf)), m_numVertices(m_stride ? std::uint32_t(vertices.size() / m_stride) : 0),
      m_vertices(std::move(vertices)), m_indices(std::move(indices)), m_attributes(std::move(attributes))
{ }

std::unique_ptr<XMesh> XMesh::Create(std::uint32_t faces, std::uint32_t vertices, std::uint32_t fvf)
{
    if (VertexSize(fvf) == 0 || vertices > kMaxVertices) {
        return nullptr;
    }
    return std::make_unique<XMesh>(faces, vertices, fvf);
}

std::span<std::uint8_t> XMesh::Vertices()
{
    MarkChanged();
    return m_vertices;
}

std::span<std::uint8_t> XMesh::Indices()
{
    MarkChanged();
    return AsBytes(m_indices);
}

std::span<std::uint8_t> XMesh::Attributes()
{
    MarkChanged();
    return AsBytes(m_attributes);
}

std::span<const std::uint8_t> XMesh::Vertices() const
{
    return m_vertices;
}
std::span<const std::uint8_t> XMesh::Indices() const
{
    return AsBytes(m_indices);
}
std::span<const std::uint8_t> XMesh::Attributes() const
{
    return AsBytes(m_attributes);
}

// Face edges bucketed by their lower vertex (one counting pass), each bucket sorted by
// (higher vertex, edge number): the faces of one edge then stand together in face order.
// Linear in the faces for a mesh whose vertices have a bounded number of edges, n log n
// for any other.
void XMesh::GenerateAdjacency(std::vector<std::uint32_t>& out) const
{
    const std::size_t edges = m_attributes.size() * 3;
    out.assign(edges, kNoFace);
    // The (lower, higher) vertex of every edge, edge e of face f running from corner e to e + 1.
    std::vector<std::uint32_t> pairs(edges);
    for (std::size_t f = 0; f < edges; f += 3) {
        const std::uint32_t a = m_indices[f], b = m_indices[f + 1], c = m_indices[f + 2];
        pairs[f] = a < b ? a << 16 | b : b << 16 | a;
        pairs[f + 1] = b < c ? b << 16 | c : c << 16 | b;
        pairs[f + 2] = c < a ? c << 16 | a : a << 16 | c;
    }
    std::vector<std::uint32_t> starts(65537, 0);
    for (std::uint32_t pair : pairs) {
        ++starts[(pair >> 16) + 1];
    }
    for (std::size_t v = 1; v < starts.size(); ++v) {
        starts[v] += starts[v - 1];
    }
    std::vector<std::uint32_t> fill(starts.begin(), starts.end() - 1);
    std::vector<std::uint64_t> items(edges);  // higher vertex << 32 | edge number (face * 3 + edge)
    for (std::size_t i = 0; i < edges; ++i) {
        items[fill[pairs[i] >> 16]++] = std::uint64_t(pairs[i] & 0xFFFF) << 32 | i;
    }
    for (std::size_t v = 0; v + 1 < starts.size(); ++v) {
        const auto bucket = std::span(items).subspan(starts[v], starts[v + 1] - starts[v]);
        SortBucket(bucket);
        LinkRuns(bucket, out);
    }
}

void XMesh::ComputeNormals()
{
    if ((m_fvf & D3DFVF_NORMAL) == 0 || (m_fvf & D3DFVF_XYZ) == 0) {
        return;
    }
    const std::size_t normalOffset = 12;
    // Positions and sums as plain float arrays: the loop below is bound by loads and stores.
    std::vector<float> positions(std::size_t(m_numVertices) * 3);
    for (std::size_t v = 0; v < m_numVertices; ++v) {
        std::memcpy(&positions[v * 3], &m_vertices[v * m_stride], 12);
    }
    std::vector<float> sums(positions.size(), 0.0f);
    for (std::size_t i = 0; i + 2 < m_indices.size(); i += 3) {
        const std::size_t a = m_indices[i], b = m_indices[i + 1], c = m_indices[i + 2];
        if (a >= m_numVertices || b >= m_numVertices || c >= m_numVertices) {
            continue;
        }
        const float* p0 = &positions[a * 3];
        const float* p1 = &positions[b * 3];
        const float* p2 = &positions[c * 3];
        const float ux = p1[0] - p0[0], uy = p1[1] - p0[1], uz = p1[2] - p0[2];
        const float vx = p2[0] - p0[0], vy = p2[1] - p0[1], vz = p2[2] - p0[2];
        // Unnormalised cross product: its length is twice the area, so the sum is area-weighted.
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        for (std::size_t k : {a, b, c}) {
            sums[k * 3] += nx;
            sums[k * 3 + 1] += ny;
            sums[k * 3 + 2] += nz;
        }
    }
    for (std::size_t v = 0; v < m_numVertices; ++v) {
        Vec3 n {sums[v * 3], sums[v * 3 + 1], sums[v * 3 + 2]};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0.0f) {
            n = {n.x / length, n.y / length, n.z / length};
        }
        std::memcpy(&m_vertices[v * m_stride + normalOffset], &n, sizeof n);
    }
    MarkChanged();
}

void XMesh::RebuildAttributeTable()
{
    m_attributeTable.clear();
    for (std::uint32_t f = 0; f < m_attributes.size(); ++f) {
        if (!m_attributeTable.empty() && m_attributeTable.back().attribute == m_attributes[f]) {
            ++m_attributeTable.back().faceCount;
            continue;
        }
        m_attributeTable.push_back({m_attributes[f], f, 1});
    }
}

bool XMesh::Upload(Device& device)
{
    if (m_uploadedVersion == m_version && m_uploadedDevice == &device && m_vertexBuffer && m_indexBuffer) {
        return true;
    }
    m_vertexBuffer = device.CreateVertexBuffer(std::uint32_t(m_vertices.size()), 0, m_fvf, D3DPOOL_MANAGED);
    m_indexBuffer = device.CreateIndexBuffer(std::uint32_t(m_indices.size() * 2), 0, D3DFMT_INDEX16, D3DPOOL_MANAGED);
    if (!m_vertexBuffer || !m_indexBuffer) {
        m_vertexBuffer.reset();
        m_indexBuffer.reset();
        return false;
    }
    std::uint8_t* bytes = nullptr;
    if (!m_vertexBuffer->Lock(0, 0, bytes)) {
        return false;
    }
    std::memcpy(bytes, m_vertices.data(), m_vertices.size());
    m_vertexBuffer->Unlock();
    if (!m_indexBuffer->Lock(0, 0, bytes)) {
        return false;
    }
    std::memcpy(bytes, m_indices.data(), m_indices.size() * 2);
    m_indexBuffer->Unlock();
    RebuildAttributeTable();
    m_uploadedVersion = m_version;
    m_uploadedDevice = &device;
    return true;
}

bool XMesh::DrawSubset(Device& device, std::uint32_t attribute)
{
    if (m_attributes.empty() || m_numVertices == 0) {
        return true;
    }
    if (!Upload(device)) {
        return false;
    }
    bool bound = false;
    bool ok = true;
    for (const Range& range : m_attributeTable) {
        if (range.attribute != attribute) {
            continue;
        }
        if (!bound) {
            ok = device.SetVertexShader(m_fvf) && device.SetStreamSource(0, m_vertexBuffer.get(), m_stride) &&
                 device.SetIndices(m_indexBuffer.get(), 0);
            if (!ok) {
                return false;
            }
            bound = true;
        }
        ok = device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_numVertices, range.startFace * 3, range.faceCount) &&
             ok;
    }
    return ok;
}

}  // namespace gfx::xfile
