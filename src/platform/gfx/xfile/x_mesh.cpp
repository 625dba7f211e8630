// gfx::xfile::XMesh buffers, adjacency, normals and subset drawing. Loading lives in
// x_mesh_load.cpp, optimisation in x_mesh_optimize.cpp.
#include "platform/gfx/xfile/x_mesh.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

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

Vec3 ReadVec3(const std::uint8_t* p)
{
    Vec3 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

XMesh::XMesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t fvf)
    : m_fvf(fvf), m_stride(VertexSize(fvf)), m_numVertices(vertices), m_vertices(std::size_t(vertices) * m_stride, 0),
      m_indices(std::size_t(faces) * 3, 0), m_attributes(faces, 0)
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

void XMesh::GenerateAdjacency(std::vector<std::uint32_t>& out) const
{
    const std::size_t faces = m_attributes.size();
    out.assign(faces * 3, kNoFace);
    // Unordered edge -> the faces that use it, in face order.
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> edgeFaces;
    auto key = [](std::uint32_t a, std::uint32_t b) { return a < b ? (a << 16) | b : (b << 16) | a; };
    for (std::uint32_t f = 0; f < faces; ++f) {
        for (int e = 0; e < 3; ++e) {
            edgeFaces[key(m_indices[f * 3 + e], m_indices[f * 3 + (e + 1) % 3])].push_back(f);
        }
    }
    for (std::uint32_t f = 0; f < faces; ++f) {
        for (int e = 0; e < 3; ++e) {
            for (std::uint32_t other : edgeFaces[key(m_indices[f * 3 + e], m_indices[f * 3 + (e + 1) % 3])]) {
                if (other != f) {
                    out[f * 3 + e] = other;
                    break;
                }
            }
        }
    }
}

void XMesh::ComputeNormals()
{
    if ((m_fvf & D3DFVF_NORMAL) == 0 || (m_fvf & D3DFVF_XYZ) == 0) {
        return;
    }
    const std::size_t normalOffset = 12;
    std::vector<Vec3> sums(m_numVertices, Vec3 {0, 0, 0});
    for (std::size_t i = 0; i + 2 < m_indices.size(); i += 3) {
        const std::uint16_t a = m_indices[i], b = m_indices[i + 1], c = m_indices[i + 2];
        if (a >= m_numVertices || b >= m_numVertices || c >= m_numVertices) {
            continue;
        }
        const Vec3 p0 = ReadVec3(&m_vertices[std::size_t(a) * m_stride]);
        const Vec3 p1 = ReadVec3(&m_vertices[std::size_t(b) * m_stride]);
        const Vec3 p2 = ReadVec3(&m_vertices[std::size_t(c) * m_stride]);
        const Vec3 u {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
        const Vec3 v {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
        // Unnormalised cross product: its length is twice the area, so the sum is area-weighted.
        const Vec3 n {u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        for (std::uint16_t k : {a, b, c}) {
            sums[k].x += n.x;
            sums[k].y += n.y;
            sums[k].z += n.z;
        }
    }
    for (std::uint32_t i = 0; i < m_numVertices; ++i) {
        Vec3 n = sums[i];
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        if (length > 0.0f) {
            n = {n.x / length, n.y / length, n.z / length};
        }
        std::memcpy(&m_vertices[std::size_t(i) * m_stride + normalOffset], &n, sizeof n);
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
