#include "drawables/cls3dObject.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "drawables/texture_table.h"
#include "engine/cls3dEngine.h"
#include "platform/gfx/device/device.h"
#include "platform/gfx/math/d3dx_math.h"
#include "platform/os/speed_work.h"

namespace {

constexpr float kTexturedEmissive = 20.0f;
// Clusters are squares of this side on the ground, in the mesh's own units: a few blocks
// of the city each, so that a view of a street leaves most of them out.
constexpr float kClusterCell = 500.0f;
// A mesh denser than this many faces to such a square (a tile of a detailed city) gets
// smaller squares, down to kSmallestCell: a cluster that shows draws all its faces, so a
// big one costs most of what a view could leave out.
constexpr double kFacesPerSquare = 250.0;
constexpr float kSmallestCell = 20.0f;
// Faces smaller than this (square units) hide too little to be worth testing against.
constexpr float kOccluderArea = 200.0f;
// Occluders are taken from clusters within this distance along the line of sight: the
// near facades hide the most, and each occluder costs time on the CPU.
constexpr double kOccluderReach = 1000.0;
// A call that draws fewer clusters than this draws them all: filling the depth tiles would
// cost more than the few it could leave out (the sky's dozen faces).
constexpr std::uint32_t kOcclusionClusters = 32;
// A face whose normal is this close to up or down counts as level.
constexpr float kLevelSlope = 0.7f;

// What the view makes of a square of ground: a square wholly inside it holds only clusters
// and runs inside it.
enum : std::uint8_t {
    kOutside = 0,
    kAcross = 1,
    kInside = 2
};

// Whether the picture of a draw with the device's states may depend on the order of its
// faces and not only on their depth: blending, depth writes off, the depth test off or one
// that lets equal or any depths through, a stencil test. With depth writes and a LESS or
// LESSEQUAL test (or GREATER, GREATEREQUAL), only faces at exactly the same depth in a pixel
// come out otherwise in another order; NEVER draws nothing in any order.
bool OrderDecides(const gfx::Device& device)
{
    if (device.GetRenderState(D3DRS_ALPHABLENDENABLE) != 0 || device.GetRenderState(D3DRS_ZWRITEENABLE) == 0 ||
        device.GetRenderState(D3DRS_ZENABLE) == 0 || device.GetRenderState(D3DRS_STENCILENABLE) != 0)
        return true;
    switch (device.GetRenderState(D3DRS_ZFUNC)) {
    case D3DCMP_NEVER:
    case D3DCMP_LESS:
    case D3DCMP_LESSEQUAL:
    case D3DCMP_GREATER:
    case D3DCMP_GREATEREQUAL:
        return false;
    default:
        return true;
    }
}

D3DVECTOR Sub(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DVECTOR Cross(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const D3DVECTOR& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// "#000": at least three digits, so 7 is "007" and 1024 stays "1024".
std::string TableIndexText(int index)
{
    std::string digits = std::to_string(index);
    return digits.size() >= 3 ? digits : std::string(3 - digits.size(), '0') + digits;
}

int TableIndexOf(const std::string& name)
{
    for (int j = 0; j < kTextureTableSize; ++j) {
        if (TextureTable.Names[size_t(j)] == name)
            return j;
    }
    return kMissingTextureIndex;
}

// Faces that share edges, lie in one plane and face one way, and together cover exactly a
// rectangle of it (a wall of windows, a grid of panels): each alone is too small to be
// worth testing against, together they hide what stands behind the wall. The faces of
// `faces` (three indices each) are found through `position`; `level` ones are left out.
// Each rectangle's corners (turned as its faces are) go to `walls`, one of its faces to
// `wallFaces`, and its faces are marked in `taken`.
template <typename Position>
void FindWalls(std::span<const std::uint16_t> faces, Position position, float levelSlope, float smallestArea,
               std::vector<std::uint8_t>& taken, std::vector<std::array<D3DVECTOR, 4>>& walls,
               std::vector<std::uint32_t>& wallFaces)
{
    const std::size_t count = faces.size() / 3;
    std::vector<D3DVECTOR> normals(count);
    std::vector<std::uint32_t> root(count);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges;  // vertex pair, face
    edges.reserve(count * 3);
    for (std::uint32_t i = 0; i < count; ++i) {
        root[i] = i;
        const D3DVECTOR p[3] = {position(faces[i * 3]), position(faces[i * 3 + 1]), position(faces[i * 3 + 2])};
        normals[i] = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
        const float length = Length(normals[i]);
        if (taken[i] || !(length > 0.0f) || std::abs(normals[i].y) > levelSlope * length)
            continue;
        for (int e = 0; e < 3; ++e) {
            const std::uint32_t a = faces[i * 3 + std::uint32_t(e)], b = faces[i * 3 + std::uint32_t(e + 1) % 3];
            edges.push_back({std::min(a, b) << 16 | std::max(a, b), i});
        }
    }
    std::sort(edges.begin(), edges.end());
    const auto find = [&](std::uint32_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    std::vector<std::uint8_t> candidate(count, 0);
    for (std::size_t k = 0; k + 1 < edges.size(); ++k) {
        if (edges[k].first != edges[k + 1].first || (k > 0 && edges[k - 1].first == edges[k].first) ||
            (k + 2 < edges.size() && edges[k + 2].first == edges[k].first))
            continue;  // an open edge, or one of more than two faces
        const D3DVECTOR &n = normals[edges[k].second], &m = normals[edges[k + 1].second];
        if (Dot(n, m) <= 0.0f || Length(Cross(n, m)) > 1e-3f * Length(n) * Length(m))
            continue;
        candidate[edges[k].second] = candidate[edges[k + 1].second] = 1;
        root[find(edges[k].second)] = find(edges[k + 1].second);
    }
    std::vector<std::vector<std::uint32_t>> groups(count);
    for (std::uint32_t i = 0; i < count; ++i)
        if (candidate[i])
            groups[find(i)].push_back(i);
    for (const std::vector<std::uint32_t>& group : groups) {
        if (group.size() < 3)
            continue;  // a pair is the pair rule's
        const D3DVECTOR& n0 = normals[group.front()];
        const double nl = Length(n0);
        const double n[3] = {n0.x / nl, n0.y / nl, n0.z / nl};
        const double hl = std::sqrt(n[0] * n[0] + n[2] * n[2]);
        const double u[3] = {-n[2] / hl, 0.0, n[0] / hl};  // level, along the wall
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const auto dot = [](const double(&a)[3], const D3DVECTOR& p) {
            return a[0] * double(p.x) + a[1] * double(p.y) + a[2] * double(p.z);
        };
        const double offset = dot(n, position(faces[group.front() * 3]));
        double lowU = 1e300, highU = -1e300, lowV = 1e300, highV = -1e300, area = 0.0, off = 0.0;
        for (const std::uint32_t i : group) {
            area += double(Length(normals[i])) / 2.0;
            for (int c = 0; c < 3; ++c) {
                const D3DVECTOR p = position(faces[i * 3 + std::uint32_t(c)]);
                lowU = std::min(lowU, dot(u, p)), highU = std::max(highU, dot(u, p));
                lowV = std::min(lowV, dot(v, p)), highV = std::max(highV, dot(v, p));
                off = std::max(off, std::abs(dot(n, p) - offset));
            }
        }
        const double width = highU - lowU, height = highV - lowV, rectangle = width * height;
        // Not flat, too small, or not the whole rectangle (a hole, a notch, an overlap).
        if (off > 1e-3 * std::max(width, height) || rectangle < smallestArea ||
            std::abs(area - rectangle) > 1e-4 * rectangle)
            continue;
        // A hair inside the faces' own edges, so that rounding never makes it larger.
        const double inU = width * 1e-4, inV = height * 1e-4;
        const auto corner = [&](double a, double b) {
            return D3DVECTOR {float(n[0] * offset + u[0] * a + v[0] * b), float(n[1] * offset + u[1] * a + v[1] * b),
                              float(n[2] * offset + u[2] * a + v[2] * b)};
        };
        std::array<D3DVECTOR, 4> wall = {corner(lowU + inU, lowV + inV), corner(lowU + inU, highV - inV),
                                         corner(highU - inU, highV - inV), corner(highU - inU, lowV + inV)};
        if (Dot(Cross(Sub(wall[1], wall[0]), Sub(wall[2], wall[0])), n0) < 0.0f)
            std::swap(wall[1], wall[3]);
        walls.push_back(wall);
        wallFaces.push_back(group.front());
        for (const std::uint32_t i : group)
            taken[i] = 1;
    }
}

// kClusterCell, or smaller for a mesh with more faces to the square of ground its vertices
// span (a multiple of 10, so that the squares of two neighbouring meshes mostly line up).
float ClusterCellOf(const gfx::xfile::XMesh& mesh)
{
    const std::span<const std::uint8_t> vertices = mesh.Vertices();
    const std::size_t stride = mesh.Stride();
    if (stride < 12 || mesh.GetNumVertices() == 0)
        return kClusterCell;
    float low[2] = {0, 0}, high[2] = {0, 0};
    for (std::size_t v = 0; v < mesh.GetNumVertices() && (v + 1) * stride <= vertices.size(); ++v) {
        float p[3];
        std::memcpy(p, vertices.data() + v * stride, sizeof p);
        for (int k = 0; k < 2; ++k) {
            const float value = p[k * 2];
            low[k] = v == 0 ? value : std::min(low[k], value);
            high[k] = v == 0 ? value : std::max(high[k], value);
        }
    }
    const double squares =
        std::max(1.0, double(high[0] - low[0]) / kClusterCell) * std::max(1.0, double(high[1] - low[1]) / kClusterCell);
    const double perSquare = double(mesh.GetNumFaces()) / squares;
    if (!(perSquare > kFacesPerSquare))
        return kClusterCell;
    const double cell = double(kClusterCell) * std::sqrt(kFacesPerSquare / perSquare);
    return std::max(kSmallestCell, float(std::floor(cell / 10.0) * 10.0));
}

// No face adjacency: this optimiser orders by attribute and vertex cache without it, and
// nothing else reads it (it took a quarter of the rock's optimisation).
void OptimizeMesh(gfx::xfile::XMesh& mesh)
{
    if (!mesh.OptimizeInplace())
        throw std::runtime_error("mesh optimisation failed");
    mesh.ComputeNormals();
    mesh.BuildClusters(ClusterCellOf(mesh));
}

}  // namespace

cls3dObject::cls3dObject() : m_engine(EngineLink::ToCurrent())
{
    if (cls3dEngine* engine = m_engine.Get())
        engine->RegisterObject(this, kRegistryMesh);
}

cls3dObject::~cls3dObject()
{
    Cleanup();
}

void cls3dObject::Cleanup()
{
    // An engine destroyed before this object has no registry left to leave.
    if (cls3dEngine* engine = m_engine.Get())
        engine->UnregisterObject(this);
    m_mesh.reset();
    m_meshOptimized = false;
}

ParsedMeshFile ParsedMeshFile::Read(const std::string& File)
{
    ParsedMeshFile parsed;
    parsed.mesh = gfx::xfile::XMesh::LoadFromFile(File, parsed.materials, &parsed.error);
    return parsed;
}

void ParsedMeshFile::Optimize()
{
    if (!mesh)
        throw std::logic_error("optimize without a mesh");
    OptimizeMesh(*mesh);
    optimized = true;
}

Bool16 cls3dObject::LoadFromFile(const std::string& File, std::int32_t /*MipLevels: not used*/)
{
    return LoadParsed(ParsedMeshFile::Read(File));
}

Bool16 cls3dObject::LoadParsed(ParsedMeshFile parsed)
{
    Cleanup();
    const std::vector<gfx::xfile::XMaterial>& loaded = parsed.materials;
    m_mesh = std::move(parsed.mesh);
    m_meshOptimized = parsed.optimized;
    MaterialCount = m_mesh ? std::int32_t(loaded.size()) : 0;
    if (MaterialCount == 0) {
        m_mesh.reset();
        return kFalse16;
    }

    Materials.resize(size_t(MaterialCount));
    for (std::int32_t i = 0; i < MaterialCount; ++i) {
        D3DMATERIAL8& material = Materials[size_t(i)];
        material = loaded[size_t(i)].MatD3D;
        const std::string& name = loaded[size_t(i)].TextureFilename;
        // Rows beyond the table's last are not indexed: such materials draw untextured.
        if (!name.empty() && i < kTextureRefRows) {
            TextureRefs[size_t(i)][0] = name;
            TextureRefs[size_t(i)][1] = TableIndexText(TableIndexOf(name));
            material.Emissive.r = material.Emissive.g = material.Emissive.b = kTexturedEmissive;
        } else {
            material.Emissive.r = material.Diffuse.r / 2.0f;
            material.Emissive.g = material.Diffuse.g / 2.0f;
            material.Emissive.b = material.Diffuse.b / 2.0f;
        }
    }
    SetTransparency(0);
    SetSpecPower(0.0f);
    return kTrue16;
}

void cls3dObject::optimize()
{
    if (!m_mesh)
        throw std::logic_error("optimize without a mesh");
    if (!std::exchange(m_meshOptimized, false))
        OptimizeMesh(*m_mesh);
    FVF = m_mesh->GetFVF();
    VertexSize = std::int32_t(gfx::VertexSize(FVF));
    VertexCount = std::int32_t(m_mesh->GetNumVertices());
    FaceCount = std::int32_t(m_mesh->GetNumFaces());
    BuildClusters();
}

bool cls3dObject::OccludesAsDrawn(std::uint32_t subset) const
{
    // RenderSubset draws these with depth writes and without blending.
    return subset < std::uint32_t(kTextureRefRows) && !TextureRefs[subset][0].empty() &&
           !TextureRefs[subset][0].starts_with("_a");
}

void cls3dObject::BuildClusters()
{
    m_occluders.clear();
    m_occludersOf.clear();
    m_clustersOf.clear();
    m_runsOf.clear();
    m_clusterShows.clear();
    m_squareBounds.clear();
    m_squareShows.clear();
    m_squareClusterStart.clear();
    m_squareClusters.clear();
    m_squareOrder.clear();
    m_culledFor.reset();
    m_volume.reset();
    m_occlusionFilled = false;
    if (!m_mesh)
        return;
    m_mesh->BuildClusters(ClusterCellOf(*m_mesh));
    const std::span<const gfx::xfile::FaceCluster> clusters = m_mesh->Clusters();
    const gfx::xfile::XMesh& mesh = *m_mesh;
    const std::span<const std::uint8_t> vertices = mesh.Vertices();
    // The clusters count their faces in the clustered order.
    const std::span<const std::uint16_t> indices = mesh.ClusteredIndices();
    const std::size_t stride = mesh.Stride();
    auto index = [&](std::size_t i) { return indices[i]; };
    auto position = [&](std::uint16_t v) {
        D3DVECTOR p {0.0f, 0.0f, 0.0f};
        if ((std::size_t(v) + 1) * stride <= vertices.size() && stride >= 12)
            std::memcpy(&p, vertices.data() + std::size_t(v) * stride, sizeof p);
        return p;
    };
    // Walls over each subset's faces, whichever squares they lie on, each going with the
    // cluster of one of its faces. Its other faces may then not be drawn, but such a face
    // lies outside the view or behind a nearer occluder: what the wall hides stays hidden.
    std::vector<std::vector<std::array<D3DVECTOR, 4>>> wallsOf(clusters.size());
    std::vector<std::uint8_t> inWall(indices.size() / 3, 0);
    {
        std::vector<std::uint8_t> taken;
        std::vector<std::array<D3DVECTOR, 4>> walls;
        std::vector<std::uint32_t> wallFaces;
        for (std::size_t c0 = 0; c0 < clusters.size();) {
            std::size_t c1 = c0 + 1;
            while (c1 < clusters.size() && clusters[c1].attribute == clusters[c0].attribute &&
                   clusters[c1].startFace == clusters[c1 - 1].startFace + clusters[c1 - 1].faceCount)
                ++c1;
            const std::size_t start = clusters[c0].startFace;
            const std::size_t end = std::size_t(clusters[c1 - 1].startFace) + clusters[c1 - 1].faceCount;
            if (OccludesAsDrawn(clusters[c0].attribute) && end * 3 <= indices.size()) {
                taken.assign(end - start, 0);
                walls.clear();
                wallFaces.clear();
                FindWalls(indices.subspan(start * 3, (end - start) * 3), position, kLevelSlope, kOccluderArea, taken,
                          walls, wallFaces);
                std::copy(taken.begin(), taken.end(), inWall.begin() + std::ptrdiff_t(start));
                for (std::size_t w = 0; w < walls.size(); ++w) {
                    const std::size_t face = start + wallFaces[w];
                    std::size_t k = c0;
                    while (k + 1 < c1 && clusters[k + 1].startFace <= face)
                        ++k;
                    wallsOf[k].push_back(walls[w]);
                }
            }
            c0 = c1;
        }
    }
    std::vector<std::uint8_t> paired;
    for (std::size_t c = 0; c < clusters.size(); ++c) {
        const gfx::xfile::FaceCluster& cluster = clusters[c];
        m_occludersOf.push_back(std::uint32_t(m_occluders.size()));
        if (!OccludesAsDrawn(cluster.attribute))
            continue;
        paired.assign(cluster.faceCount, 0);
        for (std::uint32_t i = 0; i < cluster.faceCount && std::size_t(cluster.startFace) + i < inWall.size(); ++i)
            paired[i] = inWall[cluster.startFace + i];
        for (const std::array<D3DVECTOR, 4>& wall : wallsOf[c])
            m_occluders.push_back({4, wall, culling::FacePlane::Of(std::span(wall.data(), 4))});
        // Two triangles that share an edge and a plane make one four-cornered occluder: a
        // tile their diagonal crosses is then covered as a whole.
        for (std::uint32_t i = 0; i < cluster.faceCount; ++i) {
            if (paired[i])
                continue;
            const std::size_t f = cluster.startFace + i;
            const std::uint16_t a[3] = {index(f * 3), index(f * 3 + 1), index(f * 3 + 2)};
            const D3DVECTOR p[3] = {position(a[0]), position(a[1]), position(a[2])};
            const D3DVECTOR normal = Cross(Sub(p[1], p[0]), Sub(p[2], p[0]));
            // Level faces (ground, roofs) are left out: nothing here stands below them, so
            // they hide little, and they are the most of the faces to test.
            if (std::abs(normal.y) > kLevelSlope * Length(normal))
                continue;
            Occluder occluder {3, {p[0], p[1], p[2], p[2]}, {}};
            float area = Length(normal) / 2.0f;
            for (std::uint32_t j = i + 1; j < cluster.faceCount && occluder.cornerCount == 3; ++j) {
                if (paired[j])
                    continue;
                const std::size_t g = cluster.startFace + j;
                const std::uint16_t b[3] = {index(g * 3), index(g * 3 + 1), index(g * 3 + 2)};
                for (int e = 0; e < 3 && occluder.cornerCount == 3; ++e) {
                    const std::uint16_t from = a[e], to = a[(e + 1) % 3];
                    for (int k = 0; k < 3; ++k) {
                        if (b[k] != to || b[(k + 1) % 3] != from)
                            continue;
                        const D3DVECTOR q = position(b[(k + 2) % 3]);
                        const D3DVECTOR other = Cross(Sub(p[(e + 1) % 3], q), Sub(p[e], q));
                        if (Length(Cross(normal, other)) > 1e-3f * Length(normal) * Length(other))
                            break;
                        occluder = {4, {p[e], q, p[(e + 1) % 3], p[(e + 2) % 3]}, {}};
                        area += Length(other) / 2.0f;
                        paired[j] = 1;
                        break;
                    }
                }
            }
            paired[i] = 1;
            if (area >= kOccluderArea) {
                occluder.plane = culling::FacePlane::Of(std::span(occluder.corners.data(), occluder.cornerCount));
                m_occluders.push_back(occluder);
            }
        }
    }
    m_occludersOf.push_back(std::uint32_t(m_occluders.size()));
    // Both lists are by subset, in attribute order.
    const std::span<const gfx::xfile::OrderRun> runs = m_mesh->OrderRuns();
    m_clustersOf.assign(std::size_t(std::max(MaterialCount, 0)) + 1, 0);
    m_runsOf.assign(m_clustersOf.size(), 0);
    for (std::size_t b = 0; b < m_clustersOf.size(); ++b) {
        std::uint32_t c = b == 0 ? 0 : m_clustersOf[b - 1];
        while (c < clusters.size() && clusters[c].attribute < b)
            ++c;
        m_clustersOf[b] = c;
        std::uint32_t r = b == 0 ? 0 : m_runsOf[b - 1];
        while (r < runs.size() && runs[r].attribute < b)
            ++r;
        m_runsOf[b] = r;
    }
    m_clusterShows.assign(clusters.size(), 1);
    for (const gfx::xfile::FaceCluster& cluster : clusters) {
        if (cluster.square >= m_squareBounds.size())
            m_squareBounds.resize(std::size_t(cluster.square) + 1, {cluster.low, cluster.high});
        culling::Box& box = m_squareBounds[cluster.square];
        box.low = {std::min(box.low.x, cluster.low.x), std::min(box.low.y, cluster.low.y),
                   std::min(box.low.z, cluster.low.z)};
        box.high = {std::max(box.high.x, cluster.high.x), std::max(box.high.y, cluster.high.y),
                    std::max(box.high.z, cluster.high.z)};
    }
    m_squareShows.assign(m_squareBounds.size(), 1);
    m_squareClusterStart.assign(m_squareBounds.size() + 1, 0);
    for (const gfx::xfile::FaceCluster& cluster : clusters)
        ++m_squareClusterStart[cluster.square + 1];
    for (std::size_t q = 1; q < m_squareClusterStart.size(); ++q)
        m_squareClusterStart[q] += m_squareClusterStart[q - 1];
    m_squareClusters.assign(clusters.size(), 0);
    std::vector<std::uint32_t> filled(m_squareClusterStart.begin(), m_squareClusterStart.end() - 1);
    for (std::uint32_t c = 0; c < clusters.size(); ++c)
        m_squareClusters[filled[clusters[c].square]++] = c;
    m_squareOrder.reserve(m_squareBounds.size());
}

void cls3dObject::SetTransparency(std::uint8_t Transparency)
{
    for (D3DMATERIAL8& material : Materials)
        material.Diffuse.a = float(1.0 - Transparency / 255.0);
}

void cls3dObject::SetSpecPower(float SpecPower)
{
    for (D3DMATERIAL8& material : Materials)
        material.Power = SpecPower;
}

D3DVECTOR cls3dObject::GetBoundPoint(int selector) const
{
    if (!m_mesh)
        return {0.0f, 0.0f, 0.0f};
    std::span<const std::uint8_t> vertices = std::as_const(*m_mesh).Vertices();
    const size_t stride = size_t(std::max(VertexSize, 0));
    // The recorded statistics may describe more than the live mesh holds: read what is there.
    const size_t count = stride < 12 ? 0 : std::min(size_t(std::max(VertexCount, 0)), vertices.size() / stride);
    float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    for (size_t i = 0; i < count; ++i) {
        float p[3];
        std::memcpy(p, vertices.data() + i * stride, sizeof p);
        for (int axis = 0; axis < 3; ++axis) {
            if (i == 0 || p[axis] < low[axis])
                low[axis] = p[axis];
            if (i == 0 || p[axis] > high[axis])
                high[axis] = p[axis];
        }
    }
    D3DVECTOR point;
    if (selector == 0)
        point = {low[0], low[1], low[2]};
    else if (selector == 1)
        point = {high[0], high[1], high[2]};
    else
        point = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2, (low[2] + high[2]) / 2};
    return gfx::math::Vec3Add(point, m_placement.Position());
}

void cls3dObject::Render()
{
    RenderSubsets(0, MaterialCount);
}

void cls3dObject::RenderSubsets(std::int32_t first, std::int32_t end, SharedOcclusion* shared)
{
    cls3dEngine* engine = m_engine.Get();
    if (!m_mesh || !engine || !Device)
        return;
    engine->SetWorldTransform(m_placement.Translation(), m_placement.Rotation());
    Device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    first = std::max(first, 0);
    end = std::min(end, MaterialCount);
    const bool speedWork = os::SpeedWorkWanted();
    if (speedWork)
        UpdateVisibility(*engine, first, end, shared);
    for (std::int32_t b = first; b < end; ++b)
        RenderSubset(*engine, std::uint32_t(b), speedWork);
}

bool cls3dObject::OcclusionHolds(const cls3dEngine& engine) const
{
    // Only while a nearer depth hides a pixel for certain and an occluder covers every pixel
    // it is drawn on.
    const gfx::Device& device = *Device;
    const std::uint32_t zEnable = device.GetRenderState(D3DRS_ZENABLE);
    const std::uint32_t zFunc = device.GetRenderState(D3DRS_ZFUNC);
    const gfx::Viewport& viewport = device.GetViewport();
    return !IsTrue(engine.IsShadowPass()) && !IsTrue(engine.IsReflectionPass()) && zEnable != 0 &&
           zEnable != D3DZB_USEW && (zFunc == D3DCMP_LESS || zFunc == D3DCMP_LESSEQUAL) &&
           device.GetRenderState(D3DRS_ALPHATESTENABLE) == 0 && device.GetRenderState(D3DRS_STENCILENABLE) == 0 &&
           device.GetRenderState(D3DRS_FILLMODE) == D3DFILL_SOLID &&
           device.GetRenderState(D3DRS_CLIPPLANEENABLE) == 0 && viewport.MinZ == 0.0f && viewport.MaxZ == 1.0f;
}

void cls3dObject::UpdateVisibility(const cls3dEngine& engine, std::int32_t first, std::int32_t end,
                                   SharedOcclusion* shared)
{
    const std::span<const gfx::xfile::FaceCluster> clusters = m_mesh->Clusters();
    if (clusters.empty() || clusters.size() != m_clusterShows.size() || first >= end)
        return;
    const bool frustum = !IsTrue(engine.IsShadowPass()) && !IsTrue(engine.IsReflectionPass());
    D3DMATRIX world {}, view {}, projection {};
    if (!frustum || !Device->GetTransform(D3DTS_WORLD, world) || !Device->GetTransform(D3DTS_VIEW, view) ||
        !Device->GetTransform(D3DTS_PROJECTION, projection)) {
        std::fill(m_clusterShows.begin(), m_clusterShows.end(), std::uint8_t(1));
        std::fill(m_squareShows.begin(), m_squareShows.end(), std::uint8_t(1));
        m_culledFor.reset();
        m_volume.reset();
        m_occlusionFilled = false;
        return;
    }
    const bool occlusionHolds = OcclusionHolds(engine);
    const CullKey key {gfx::math::MatrixMultiply(gfx::math::MatrixMultiply(world, view), projection),
                       Device->GetViewport(),
                       first,
                       end,
                       occlusionHolds,
                       occlusionHolds ? shared : nullptr,
                       occlusionHolds && shared ? shared->m_generation : 0};
    const bool sameView =
        m_culledFor && std::memcmp(&m_culledFor->objectToClip, &key.objectToClip, sizeof key.objectToClip) == 0;
    if (sameView && m_culledFor->viewport == key.viewport && m_culledFor->first == first && m_culledFor->end == end &&
        m_culledFor->occlusion == key.occlusion && m_culledFor->shared == key.shared &&
        m_culledFor->generation == key.generation)
        return;
    m_culledFor = key;
    m_occlusionFilled = false;

    // Each square of ground is tested first, each cluster only while its square may show.
    const culling::ClipTransform clip = culling::ClipTransform::Of(key.objectToClip);
    const culling::ViewVolume& volume = m_volume.emplace(clip);
    // The squares depend on the view alone: the opaque and the blended subsets of one frame
    // share them.
    if (!sameView) {
        for (std::size_t q = 0; q < m_squareBounds.size(); ++q)
            m_squareShows[q] = !volume.MayShow(m_squareBounds[q])   ? kOutside
                               : volume.Contains(m_squareBounds[q]) ? kInside
                                                                    : kAcross;
    }
    // A cluster of a square outside the view keeps whatever it held: the square's own state
    // leaves it out (ClusterShows).
    const std::uint32_t from = m_clustersOf[std::size_t(first)], to = m_clustersOf[std::size_t(end)];
    for (std::uint32_t q = 0; q < m_squareBounds.size(); ++q) {
        const std::uint8_t square = m_squareShows[q];
        if (square == kOutside)
            continue;
        for (std::uint32_t k = m_squareClusterStart[q]; k < m_squareClusterStart[q + 1]; ++k) {
            const std::uint32_t c = m_squareClusters[k];
            if (c >= from && c < to)
                m_clusterShows[c] = square == kInside || volume.MayShow({clusters[c].low, clusters[c].high});
        }
    }
    // Occluders hide only what is drawn in the same call, or in the calls that share them.
    m_occlusionUsed = &m_occlusion;
    if (!key.occlusion || (!key.shared && (m_occludersOf[from] == m_occludersOf[to] || to - from < kOcclusionClusters)))
        return;
    culling::OcclusionTiles* tiles = &m_occlusion;
    if (key.shared) {
        tiles = &shared->m_tiles;
        const bool sameShared = shared->m_made && shared->m_viewport == key.viewport &&
                                std::memcmp(&shared->m_objectToClip, &key.objectToClip, sizeof key.objectToClip) == 0;
        if (!sameShared) {
            tiles->Reset(key.viewport.Width, key.viewport.Height, clip);
            shared->m_objectToClip = key.objectToClip;
            shared->m_viewport = key.viewport;
            shared->m_made = true;
            m_culledFor->generation = ++shared->m_generation;
        }
    } else {
        tiles->Reset(key.viewport.Width, key.viewport.Height, clip);
    }
    culling::OcclusionTiles& occlusion = *tiles;  // the tiles this call fills and tests
    m_occlusionUsed = tiles;
    m_occlusionFilled = true;
    // Squares nearest first, and a cluster's occluders only once it is known to show: what
    // nearer occluders hide would add nothing with its own.
    m_squareOrder.clear();
    for (std::uint32_t q = 0; q < m_squareBounds.size(); ++q)
        if (m_squareShows[q])
            m_squareOrder.push_back({volume.NearestW(m_squareBounds[q]), q});
    std::sort(m_squareOrder.begin(), m_squareOrder.end());
    for (const auto& [nearest, q] : m_squareOrder) {
        const bool squareHidden = occlusion.Hides(m_squareBounds[q]);
        for (std::uint32_t k = m_squareClusterStart[q]; k < m_squareClusterStart[q + 1]; ++k) {
            const std::uint32_t c = m_squareClusters[k];
            if (c < from || c >= to || !m_clusterShows[c])
                continue;
            const culling::Box box {clusters[c].low, clusters[c].high};
            if (squareHidden || occlusion.Hides(box)) {
                m_clusterShows[c] = 0;
                continue;
            }
            if (m_occludersOf[c] == m_occludersOf[c + 1] || volume.NearestW(box) > kOccluderReach)
                continue;
            for (std::uint32_t o = m_occludersOf[c]; o < m_occludersOf[c + 1]; ++o)
                if (occlusion.FacesEye(m_occluders[o].plane))
                    occlusion.AddOccluder(std::span(m_occluders[o].corners.data(), m_occluders[o].cornerCount));
        }
    }
}

void cls3dObject::DrawVisibleFaces(std::uint32_t subset)
{
    const std::span<const gfx::xfile::FaceCluster> clusters = m_mesh->Clusters();
    if (clusters.empty() || clusters.size() != m_clusterShows.size() || subset + 1 >= m_clustersOf.size()) {
        m_mesh->DrawSubset(*Device, subset);
        return;
    }
    // The states may come from the subset before (an untextured one keeps them): what
    // counts is what the device holds now.
    if (OrderDecides(*Device))
        DrawVisibleRuns(subset);
    else
        DrawVisibleClusters(subset);
}

void cls3dObject::DrawVisibleClusters(std::uint32_t subset)
{
    const std::span<const gfx::xfile::FaceCluster> clusters = m_mesh->Clusters();
    // Neighbouring clusters that both show go in one draw.
    std::uint32_t c = m_clustersOf[subset];
    const std::uint32_t last = m_clustersOf[subset + 1];
    while (c < last) {
        if (!ClusterShows(clusters[c], c)) {
            ++c;
            continue;
        }
        const std::uint32_t start = clusters[c].startFace;
        std::uint32_t faces = 0;
        for (; c < last && ClusterShows(clusters[c], c); ++c)
            faces += clusters[c].faceCount;
        m_mesh->DrawFaces(*Device, gfx::xfile::FaceOrder::Clustered, start, faces);
    }
}

void cls3dObject::DrawVisibleRuns(std::uint32_t subset)
{
    const std::span<const gfx::xfile::OrderRun> runs = m_mesh->OrderRuns();
    // Neighbouring runs that both show go in one draw, in the faces' own order.
    std::uint32_t r = m_runsOf[subset];
    const std::uint32_t last = m_runsOf[subset + 1];
    while (r < last) {
        if (!RunShows(runs[r])) {
            ++r;
            continue;
        }
        const std::uint32_t start = runs[r].startFace;
        std::uint32_t faces = runs[r].faceCount;
        for (++r; r < last && runs[r].startFace == start + faces && RunShows(runs[r]); ++r)
            faces += runs[r].faceCount;
        m_mesh->DrawFaces(*Device, gfx::xfile::FaceOrder::Own, start, faces);
    }
}

bool cls3dObject::RunShows(const gfx::xfile::OrderRun& run) const
{
    if (!m_volume)
        return true;  // nothing is left out of this call
    const culling::Box box {run.low, run.high};
    const std::uint8_t square = run.square < m_squareShows.size() ? m_squareShows[run.square] : std::uint8_t(kAcross);
    if (square == kOutside || (square == kAcross && !m_volume->MayShow(box)))
        return false;
    return !m_occlusionFilled || !m_occlusionUsed->Hides(box);
}

std::int32_t cls3dObject::FirstBlendedSubset() const
{
    // An untextured subset keeps the blending of the one before it: it ends the run too.
    std::int32_t b = 0;
    while (b < MaterialCount && b < kTextureRefRows && !TextureRefs[size_t(b)][0].empty() &&
           !TextureRefs[size_t(b)][0].starts_with("_a"))
        ++b;
    return b;
}

void cls3dObject::RenderSubset(const cls3dEngine& engine, std::uint32_t subset, bool speedWork)
{
    if (!IsTrue(engine.IsShadowPass())) {
        Device->SetMaterial(Materials[subset]);
        const bool hasRow = subset < std::uint32_t(kTextureRefRows);
        const std::string emptyName;
        const std::string& name = hasRow ? TextureRefs[subset][0] : emptyName;
        if (!name.empty()) {
            int k = kMissingTextureIndex;
            const std::string& index = TextureRefs[subset][1];
            std::from_chars(index.data(), index.data() + index.size(), k);
            if (name.starts_with("_a")) {
                Device->SetRenderState(D3DRS_ZWRITEENABLE, 0);
                Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
                Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
            } else {
                Device->SetRenderState(D3DRS_ZWRITEENABLE, 1);
                Device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
                Device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_NONE);
            }
            const bool inTable = k >= 0 && k < kTextureTableSize;
            Device->SetTexture(0, inTable ? TextureTable.Textures[size_t(k)].get() : nullptr);
        } else {
            Device->SetTexture(0, nullptr);
        }
    }
    if (speedWork)
        DrawVisibleFaces(subset);
    else
        m_mesh->DrawSubset(*Device, subset);
}

void cls3dObject::StoreData()
{
    if (!m_mesh)
        return;
    auto copyFront = [](std::span<const std::uint8_t> from, std::int64_t bytes, std::vector<std::uint8_t>& to) {
        const size_t n = size_t(std::clamp<std::int64_t>(bytes, 0, std::int64_t(from.size())));
        to.assign(from.begin(), from.begin() + std::ptrdiff_t(n));
    };
    const gfx::xfile::XMesh& mesh = *m_mesh;
    copyFront(mesh.Vertices(), std::int64_t(VertexSize) * VertexCount, SavedVertices);
    copyFront(mesh.Indices(), std::int64_t(FaceCount) * 6, SavedIndices);
    copyFront(mesh.Attributes(), std::int64_t(FaceCount) * 4, SavedAttributes);
}

void cls3dObject::ReStoreData()
{
    m_mesh =
        gfx::xfile::XMesh::Create(std::uint32_t(std::max(FaceCount, 0)), std::uint32_t(std::max(VertexCount, 0)), FVF);
    if (!m_mesh)
        return;
    auto copyInto = [](const std::vector<std::uint8_t>& from, std::span<std::uint8_t> to) {
        std::copy_n(from.begin(), std::min(from.size(), to.size()), to.begin());
    };
    copyInto(SavedVertices, m_mesh->Vertices());
    copyInto(SavedIndices, m_mesh->Indices());
    copyInto(SavedAttributes, m_mesh->Attributes());
    // The saved faces are in the mesh's own order: the same clusters and runs come back.
    BuildClusters();
}
