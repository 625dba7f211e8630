// gfx::xfile::XMesh buffers, adjacency, normals and subset drawing. Loading lives in
// x_mesh_load.cpp, optimisation in x_mesh_optimize.cpp.
#include "platform/gfx/xfile/x_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/device/device.h"
#include "platform/os/startup_times.h"

namespace gfx::xfile {

namespace {

// Indices are 16-bit, so a full mesh uses 0 to 65534 and the index 0xFFFF never names a vertex.
constexpr std::uint32_t kMaxVertices = 65535;
// Has two meanings in GenerateAdjacency: the end of a chain while edges are being bucketed, and
// "no neighbour" in the finished table.
constexpr std::uint32_t kNoFace = 0xFFFFFFFFu;
constexpr std::uint32_t kShortRun = OrderRun::kShortRun;
// Long runs are split so that a part of one can still be left out.
constexpr std::uint32_t kLongRun = OrderRun::kLongRun;

// A view of the vector's own storage, not a copy: it dangles once the vector reallocates.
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

// Three packed floats, 12 bytes, so that a normal can be copied into a vertex in one go.
struct Vec3 {
    float x, y, z;
};

// Edge e of face f (e = 0, 1, 2) runs from corner e to corner e + 1; `edge` is f * 3 + e.
std::uint32_t OtherEnd(std::size_t edge)
{
    // The second modulo wraps the last corner back to the first: edge 5 is edge 2 of face 1, so it
    // gives 5 - 2 + 0 = 3, that face's corner 0.
    return std::uint32_t(edge - edge % 3 + (edge + 1) % 3);
}

// A bucket of edges sharing their lower vertex, as (higher vertex << 32 | edge number),
// sorted: within a run of one edge, a face's neighbour is the run's first face, or for that
// face the next other one. A vertex has a handful of edges, so insertion sort, unless a
// mesh gives it many.
void LinkBucket(std::span<std::uint64_t> bucket, std::vector<std::uint32_t>& out)
{
    if (bucket.size() > 16) {
        std::sort(bucket.begin(), bucket.end());
    } else {
        for (std::size_t i = 1; i < bucket.size(); ++i) {
            const std::uint64_t item = bucket[i];
            std::size_t k = i;
            for (; k > 0 && bucket[k - 1] > item; --k) {
                bucket[k] = bucket[k - 1];
            }
            bucket[k] = item;
        }
    }
    // Each pass takes one run of equal higher vertices, which is one geometric edge with all the
    // faces that use it.
    for (std::size_t start = 0; start < bucket.size();) {
        std::size_t end = start + 1;
        while (end < bucket.size() && bucket[end] >> 32 == bucket[start] >> 32) {
            ++end;
        }
        // The cast drops the higher vertex and leaves the edge number, and a third of that is the
        // face. With edges 4 and 9 in a run, first is face 1 and second is face 3, so out[4]
        // becomes 3 and out[9] becomes 1.
        const auto first = std::uint32_t(bucket[start]) / 3;
        std::uint32_t second = kNoFace;
        // A face that repeats a vertex can hold the same edge twice, so entries of the first face
        // are passed over; otherwise it could become its own neighbour.
        for (std::size_t k = start + 1; k < end && second == kNoFace; ++k) {
            const std::uint32_t face = std::uint32_t(bucket[k]) / 3;
            second = face != first ? face : kNoFace;
        }
        for (std::size_t k = start; k < end; ++k) {
            const auto edge = std::uint32_t(bucket[k]);
            // Overwrites the chain link kept here until now. Where three faces 1, 3 and 5 share an
            // edge, 3 and 5 both get 1, and 1 gets 3; a lone face gets kNoFace.
            out[edge] = edge / 3 != first ? first : second;
        }
        start = end;
    }
}

}  // namespace

// The vertex buffer's size is computed from m_stride, which works because m_stride is declared
// before m_vertices; members are initialised in declaration order.
XMesh::XMesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t fvf)
    : m_fvf(fvf), m_stride(VertexSize(fvf)), m_numVertices(vertices), m_vertices(std::size_t(vertices) * m_stride, 0),
      m_indices(std::size_t(faces) * 3, 0), m_attributes(faces, 0)
{ }

// The vertex count comes from the byte size, and a zero stride gives zero vertices instead of a
// division by zero. m_numVertices must stay declared ahead of m_vertices, as it reads the size
// before the bytes are moved out.
XMesh::XMesh(std::uint32_t fvf, std::vector<std::uint8_t> vertices, std::vector<std::uint16_t> indices,
             std::vector<std::uint32_t> attributes)
    : m_fvf(fvf), m_stride(VertexSize(fvf)), m_numVertices(m_stride ? std::uint32_t(vertices.size() / m_stride) : 0),
      m_vertices(std::move(vertices)), m_indices(std::move(indices)), m_attributes(std::move(attributes))
{ }

// A null result means a refused format or count; VertexSize giving 0 stands for a format that
// cannot be used.
std::unique_ptr<XMesh> XMesh::Create(std::uint32_t faces, std::uint32_t vertices, std::uint32_t fvf)
{
    if (VertexSize(fvf) == 0 || vertices > kMaxVertices) {
        return nullptr;
    }
    return std::make_unique<XMesh>(faces, vertices, fvf);
}

// The version rises when the span is taken, not when it is written to. A caller that keeps the
// span and writes after a draw or after BuildClusters has to call MarkChanged itself, or the
// uploaded buffers and clusters still count as current.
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

// Face edges bucketed by their lower vertex, each bucket sorted by (higher vertex, edge
// number): the faces of one edge then stand together in face order. The buckets are chains
// threaded through `out` itself until each is read, as memory the size of the mesh costs
// more to touch than the work. Linear in the faces for a mesh whose vertices have a
// bounded number of edges, n log n for any other.
void XMesh::GenerateAdjacency(std::vector<std::uint32_t>& out) const
{
    const std::size_t edges = m_attributes.size() * 3;
    out.assign(edges, kNoFace);
    // One head for every value a 16-bit index can take, so even an index past the vertices has a
    // chain.
    std::vector<std::uint32_t> heads(65536, kNoFace);
    for (std::size_t edge = 0; edge < edges; ++edge) {
        const std::uint16_t low = std::min(m_indices[edge], m_indices[OtherEnd(edge)]);
        // Pushes the edge at the front of its chain, so a chain runs from the highest edge number
        // down; LinkBucket's sort restores ascending order.
        out[edge] = heads[low];
        heads[low] = std::uint32_t(edge);
    }
    std::vector<std::uint64_t> bucket;
    for (std::uint32_t head : heads) {
        bucket.clear();
        // The whole chain is copied out before LinkBucket overwrites its links with neighbours.
        // Each edge sits in exactly one chain, so the results of one bucket cannot break the
        // chains still to be read.
        for (std::uint32_t edge = head; edge != kNoFace; edge = out[edge]) {
            const std::uint32_t high = std::max(m_indices[edge], m_indices[OtherEnd(edge)]);
            bucket.push_back(std::uint64_t(high) << 32 | edge);
        }
        LinkBucket(bucket, out);
    }
}

void XMesh::ComputeNormals()
{
    if ((m_fvf & D3DFVF_NORMAL) == 0 || (m_fvf & D3DFVF_XYZ) == 0) {
        return;
    }
    // The normal follows directly after the three position floats.
    const std::size_t normalOffset = 12;
    auto coordinate = [&](std::size_t v, std::size_t k) {
        float value;
        // The vertices are raw bytes, so the float is copied out rather than read through a cast
        // pointer.
        std::memcpy(&value, &m_vertices[v * m_stride + k * 4], 4);
        return value;
    };
    // The sums as a plain float array: the loop below is bound by its loads and stores.
    std::vector<float> sums(std::size_t(m_numVertices) * 3, 0.0f);
    for (std::size_t i = 0; i + 2 < m_indices.size(); i += 3) {
        const std::size_t a = m_indices[i], b = m_indices[i + 1], c = m_indices[i + 2];
        // A face with an index past the vertices adds nothing, and the reads below stay inside the
        // buffer.
        if (a >= m_numVertices || b >= m_numVertices || c >= m_numVertices) {
            continue;
        }
        const float x0 = coordinate(a, 0), y0 = coordinate(a, 1), z0 = coordinate(a, 2);
        const float ux = coordinate(b, 0) - x0, uy = coordinate(b, 1) - y0, uz = coordinate(b, 2) - z0;
        const float vx = coordinate(c, 0) - x0, vy = coordinate(c, 1) - y0, vz = coordinate(c, 2) - z0;
        // Unnormalised cross product: its length is twice the area, so the sum is area-weighted.
        const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // Each corner gets the whole face vector. A right triangle with legs 2 and 3 adds a length
        // of 6, one with legs 1 and 1 adds 1, so the larger counts six times as much.
        for (std::size_t k : {a, b, c}) {
            sums[k * 3] += nx;
            sums[k * 3 + 1] += ny;
            sums[k * 3 + 2] += nz;
        }
    }
    for (std::size_t v = 0; v < m_numVertices; ++v) {
        Vec3 n {sums[v * 3], sums[v * 3 + 1], sums[v * 3 + 2]};
        const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A vertex without faces, or whose face vectors cancel out, keeps a zero normal instead of
        // being divided by zero.
        if (length > 0.0f) {
            n = {n.x / length, n.y / length, n.z / length};
        }
        std::memcpy(&m_vertices[v * m_stride + normalOffset], &n, sizeof n);
    }
    // The normals were written straight into m_vertices, bypassing Vertices(), so the change has
    // to be recorded here.
    MarkChanged();
}

// Only neighbouring faces are joined, so an attribute may have several ranges: attributes 0 0 1 0
// give (0, start 0, count 2), (1, start 2, count 1) and (0, start 3, count 1).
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
    const bool clustered = HasClusters();
    // m_version starts at 1 and m_uploadedVersion at 0, so the first call always uploads.
    // BuildClusters does not raise m_version, which is why gaining or losing the clustered order
    // is compared separately.
    if (m_uploadedVersion == m_version && m_uploadedDevice == &device && m_vertexBuffer && m_indexBuffer &&
        m_uploadedClustered == clustered) {
        return true;
    }
    os::StartupStep step("mesh-upload");
    const std::size_t clusteredIndices = clustered ? m_clusteredIndices.size() : 0;
    m_vertexBuffer = device.CreateVertexBuffer(std::uint32_t(m_vertices.size()), 0, m_fvf, D3DPOOL_MANAGED);
    // Two bytes per index: 100 faces take 600 bytes, or 1200 with the clustered order behind them.
    m_indexBuffer = device.CreateIndexBuffer(std::uint32_t((m_indices.size() + clusteredIndices) * 2), 0,
                                             D3DFMT_INDEX16, D3DPOOL_MANAGED);
    // The two buffers are kept or dropped together, so a half-made pair is never bound.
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
    if (clusteredIndices != 0) {
        std::memcpy(bytes + m_indices.size() * 2, m_clusteredIndices.data(), clusteredIndices * 2);
    }
    m_indexBuffer->Unlock();
    // DrawSubset walks this table, so it is refreshed along with the buffers it describes and is
    // current only after Upload.
    RebuildAttributeTable();
    // Recorded only after both copies are done, so a failed lock does not pass for an upload.
    m_uploadedVersion = m_version;
    m_uploadedDevice = &device;
    m_uploadedClustered = clustered;
    return true;
}

bool XMesh::Bind(Device& device)
{
    // Upload has to come first, since it creates the buffers bound after it. In Direct3D 8 an FVF
    // code serves as the vertex shader handle.
    return Upload(device) && device.SetVertexShader(m_fvf) &&
           device.SetStreamSource(0, m_vertexBuffer.get(), m_stride) && device.SetIndices(m_indexBuffer.get(), 0);
}

bool XMesh::DrawSubset(Device& device, std::uint32_t attribute)
{
    if (m_attributes.empty() || m_numVertices == 0) {
        return true;
    }
    if (!Upload(device)) {
        return false;
    }
    // Binding waits for the first matching range, so a subset without faces leaves the device's
    // bindings alone.
    bool bound = false;
    bool ok = true;
    for (const Range& range : m_attributeTable) {
        if (range.attribute != attribute) {
            continue;
        }
        if (!bound) {
            if (!Bind(device)) {
                return false;
            }
            bound = true;
        }
        // The draw stands left of && so that later ranges are still drawn after one fails, while
        // the failure stays in the result.
        ok = device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_numVertices, range.startFace * 3, range.faceCount) &&
             ok;
    }
    return ok;
}

bool XMesh::DrawFaces(Device& device, FaceOrder order, std::uint32_t startFace, std::uint32_t faceCount)
{
    if (faceCount == 0 || m_numVertices == 0) {
        return true;
    }
    const auto faces = std::uint32_t(m_attributes.size());
    // The sum is taken in 64 bits: in 32 bits, a start of 0xFFFFFFFF plus 2 faces would wrap to 1
    // and pass the range test.
    if (std::uint64_t(startFace) + faceCount > faces || (order == FaceOrder::Clustered && !HasClusters()) ||
        !Bind(device)) {
        return false;
    }
    // The clustered order follows the mesh's own in the index buffer.
    const std::uint32_t first = (order == FaceOrder::Clustered ? faces : 0) + startFace;
    // With 100 faces, clustered face 10 is face 110 of the buffer and starts at index 330.
    return device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, m_numVertices, first * 3, faceCount);
}

void XMesh::BuildClusters(float cellSize)
{
    if (m_clustersVersion == m_version && m_clustersCell == cellSize) {
        return;  // built for this size since the buffers last changed: the same again
    }
    m_clusters.clear();
    m_orderRuns.clear();
    m_clusteredIndices.clear();
    // No mesh version is 0, so the accessors report no clusters from here until the build
    // completes, also when it stops at the test below.
    m_clustersVersion = 0;
    const std::size_t faces = m_attributes.size();
    // Written as a negated comparison so that a NaN size is refused too. A stride under 12 cannot
    // hold a position.
    if (!(cellSize > 0.0f) || m_stride < 12 || faces == 0) {
        return;
    }
    // The square of each face's centre, as one sortable number.
    std::vector<std::int64_t> cell(faces);
    for (std::size_t f = 0; f < faces; ++f) {
        float x = 0.0f, z = 0.0f;
        for (int k = 0; k < 3; ++k) {
            const D3DVECTOR p = PositionOf(m_indices[f * 3 + std::size_t(k)]);
            x += p.x / 3.0f;
            z += p.z / 3.0f;
        }
        // Floor rather than truncation, so that squares on both sides of zero stay distinct: with
        // a size of 10, x = -3 lies in column -1. The clamp bounds very distant coordinates before
        // the conversion to integer.
        const double column = std::clamp(std::floor(double(x) / cellSize), -1e6, 1e6);
        const double row = std::clamp(std::floor(double(z) / cellSize), -1e6, 1e6);
        // Columns span -1000000 to 1000000, less than the factor 4000000, so two squares never
        // share a key. Row 2, column -1 gives 7999999.
        cell[f] = std::int64_t(row) * 4000000 + std::int64_t(column);
    }
    std::vector<std::uint32_t> order(faces);
    for (std::uint32_t f = 0; f < faces; ++f) {
        order[f] = f;
    }
    // The attribute is compared first, so each subset stays in one piece, then the square;
    // stability keeps the mesh's own face order within a square.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return m_attributes[a] != m_attributes[b] ? m_attributes[a] < m_attributes[b] : cell[a] < cell[b];
    });
    // The distinct keys in order turn sparse keys into dense square numbers: keys 7999999, 5, 5
    // reduce to 5, 7999999, numbered 0 and 1. Subsets share this list, so they agree on the
    // numbers.
    std::vector<std::int64_t> squares = cell;
    std::sort(squares.begin(), squares.end());
    squares.erase(std::unique(squares.begin(), squares.end()), squares.end());
    auto squareOf = [&](std::int64_t key) {
        return std::uint32_t(std::lower_bound(squares.begin(), squares.end(), key) - squares.begin());
    };
    m_clusteredIndices.resize(m_indices.size());
    for (std::size_t i = 0; i < faces; ++i) {
        const std::uint32_t f = order[i];
        std::copy_n(&m_indices[std::size_t(f) * 3], 3, &m_clusteredIndices[i * 3]);
        const bool sameRun =
            !m_clusters.empty() && m_clusters.back().attribute == m_attributes[f] && cell[order[i - 1]] == cell[f];
        if (!sameRun) {
            const D3DVECTOR p = PositionOf(m_indices[std::size_t(f) * 3]);
            // startFace is the position i in the clustered order, not the face number f. The bound
            // starts at a real corner, as starting at the origin would stretch it to there.
            m_clusters.push_back({m_attributes[f], std::uint32_t(i), 0, squareOf(cell[f]), p, p});
        }
        ++m_clusters.back().faceCount;
        GrowBound(f, m_clusters.back().low, m_clusters.back().high);
    }
    BuildOrderRuns(cell, squares);
    // Set last, so that clusters and runs become visible only once both are complete.
    m_clustersVersion = m_version;
    m_clustersCell = cellSize;
}

void XMesh::BuildOrderRuns(const std::vector<std::int64_t>& cell, const std::vector<std::int64_t>& squares)
{
    const std::size_t faces = m_attributes.size();
    // Subsets in attribute order, as the clusters are; each one's faces in their own order.
    std::vector<std::uint32_t> order(faces);
    for (std::uint32_t f = 0; f < faces; ++f) {
        order[f] = f;
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return m_attributes[a] < m_attributes[b]; });
    auto squareOf = [&](std::int64_t key) {
        return std::uint32_t(std::lower_bound(squares.begin(), squares.end(), key) - squares.begin());
    };
    // Cut at each change of subset or square, at each gap in the faces, and at kLongRun.
    std::vector<OrderRun> cut;
    // A run must be one unbroken range of the mesh's own faces to be drawn by one DrawFaces call.
    // With attributes 0 1 0, subset 0 gets two runs, as face 1 lies between. 1200 adjoining faces
    // on one square are cut into 512, 512 and 176.
    for (std::size_t i = 0; i < faces; ++i) {
        const std::uint32_t f = order[i];
        const bool sameRun = !cut.empty() && cut.back().attribute == m_attributes[f] &&
                             cut.back().startFace + cut.back().faceCount == f && cell[order[i - 1]] == cell[f] &&
                             cut.back().faceCount < kLongRun;
        if (!sameRun) {
            const D3DVECTOR p = PositionOf(m_indices[std::size_t(f) * 3]);
            cut.push_back({m_attributes[f], f, 0, squareOf(cell[f]), p, p});
        }
        ++cut.back().faceCount;
        GrowBound(f, cut.back().low, cut.back().high);
    }
    // Short neighbours of one subset merged while the run stays short.
    for (const OrderRun& run : cut) {
        if (!m_orderRuns.empty()) {
            OrderRun& last = m_orderRuns.back();
            // Adjoining runs of 10, 10, 15 and 5 faces become 35 and 5: the total passes 32 at the
            // third, which closes it to the fourth. A merged run therefore holds at most 31 + 31 =
            // 62 faces.
            if (last.attribute == run.attribute && last.startFace + last.faceCount == run.startFace &&
                last.faceCount < kShortRun && run.faceCount < kShortRun) {
                last.faceCount += run.faceCount;
                // Once set, kSeveralSquares stays, because it differs from the number of any run
                // merged in later.
                last.square = last.square == run.square ? last.square : OrderRun::kSeveralSquares;
                last.low = {std::min(last.low.x, run.low.x), std::min(last.low.y, run.low.y),
                            std::min(last.low.z, run.low.z)};
                last.high = {std::max(last.high.x, run.high.x), std::max(last.high.y, run.high.y),
                             std::max(last.high.z, run.high.z)};
                continue;
            }
        }
        m_orderRuns.push_back(run);
    }
}

// Reads the position from the first 12 bytes of the vertex; BuildClusters rules out shorter
// strides before this is reached.
D3DVECTOR XMesh::PositionOf(std::uint16_t vertex) const
{
    D3DVECTOR p {0.0f, 0.0f, 0.0f};
    if (vertex < m_numVertices) {
        std::memcpy(&p, &m_vertices[std::size_t(vertex) * m_stride], sizeof p);
    }
    return p;
}

void XMesh::GrowBound(std::uint32_t face, D3DVECTOR& low, D3DVECTOR& high) const
{
    for (int k = 0; k < 3; ++k) {
        const D3DVECTOR p = PositionOf(m_indices[std::size_t(face) * 3 + std::size_t(k)]);
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
}

// The span views the member vector, so a rebuild by BuildClusters invalidates it; fetch it again
// afterwards.
std::span<const FaceCluster> XMesh::Clusters() const
{
    if (m_clustersVersion != m_version) {
        return {};
    }
    return m_clusters;
}

std::span<const OrderRun> XMesh::OrderRuns() const
{
    if (m_clustersVersion != m_version) {
        return {};
    }
    return m_orderRuns;
}

// A cluster's indices begin at its startFace * 3 in this list.
std::span<const std::uint16_t> XMesh::ClusteredIndices() const
{
    if (m_clustersVersion != m_version) {
        return {};
    }
    return m_clusteredIndices;
}

}  // namespace gfx::xfile
