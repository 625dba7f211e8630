// gfx::xfile::XMesh: a static triangle mesh loaded from a DirectX .X file (text, binary or
// MSZIP-compressed), with one attribute id per face, lockable byte buffers, in-place
// optimisation and subset drawing through the device's vertex and index buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/resources.h"

namespace gfx {
class Device;
}  // namespace gfx

namespace gfx::xfile {

struct XMaterial {
    D3DMATERIAL8 MatD3D {};
    std::string TextureFilename;  // as written in the file; empty when none
};

// Why a file gave no mesh, as the loader found it.
enum class XLoadError {
    None,
    NoFile,
    NotAFile,  // a directory or a device
    NoPermission,
    ReadError,
    Empty,
    BadHeader,  // not "xof ", a known format and a float size
    BadMszip,   // compressed data that does not inflate
    Truncated,
    Malformed,
    TooManyVertices,
    NoTriangles,
    UnknownMaterial,  // a material list names a material the file never defines
    OutOfMemory,
};

// A short reason for a line of text, such as "not an .X file (bad header)"; empty for None.
std::string_view XLoadErrorText(XLoadError error);

// A run of one subset's faces that lie together on the ground, with the bound of their
// vertices in the mesh's own axes. Clusters of different subsets on the same square of
// ground share a square number (0 up to the count of squares that hold faces). Its faces
// are counted in the clustered order (FaceOrder::Clustered).
struct FaceCluster {
    std::uint32_t attribute;
    std::uint32_t startFace;
    std::uint32_t faceCount;
    std::uint32_t square;
    D3DVECTOR low;
    D3DVECTOR high;
};

// A run of one subset's faces in the mesh's own order (FaceOrder::Own), mostly of one square
// of ground, with the bound of their vertices: what a draw whose picture depends on the
// order of its faces leaves out when it is hidden. A subset's faces are cut at each change
// of square, runs of at most kLongRun faces; neighbours both shorter than kShortRun are
// merged while the first is (faces that change square at every step would otherwise make
// a run each), and such a run on several squares has the square kSeveralSquares.
struct OrderRun {
    static constexpr std::uint32_t kSeveralSquares = 0xFFFFFFFFu;
    static constexpr std::uint32_t kShortRun = 32;
    static constexpr std::uint32_t kLongRun = 512;

    std::uint32_t attribute;
    std::uint32_t startFace;
    std::uint32_t faceCount;
    std::uint32_t square;
    D3DVECTOR low;
    D3DVECTOR high;
};

// The two orders a mesh with clusters can draw its faces in: its own (as loaded or as
// OptimizeInplace left it, which DrawSubset draws) and grouped by square of ground.
enum class FaceOrder {
    Own,
    Clustered
};

class XMesh {
public:
    // All meshes and frames of the file merged with their frame transforms, positions,
    // normals, UVs and winding as the file writes them (left-handed), identical vertices
    // joined, faces triangulated; attribute id = the file's material index, the meshes
    // without a material list sharing one of opaque white. FVF is XYZ | NORMAL, plus TEX1
    // when the file has UVs. None on a missing, garbage or truncated file, or when more
    // than 65,535 vertices would be needed; `error`, when given, says which (None on a mesh).
    static std::unique_ptr<XMesh> LoadFromFile(const std::filesystem::path& path, std::vector<XMaterial>& materials,
                                               XLoadError* error = nullptr);
    static std::unique_ptr<XMesh> LoadFromMemory(std::span<const std::uint8_t> bytes, std::vector<XMaterial>& materials,
                                                 XLoadError* error = nullptr);
    // An empty (zero-filled) mesh; none for a format without a position or above 65,535 vertices.
    static std::unique_ptr<XMesh> Create(std::uint32_t faces, std::uint32_t vertices, std::uint32_t fvf);

    std::uint32_t GetNumFaces() const { return std::uint32_t(m_attributes.size()); }
    std::uint32_t GetNumVertices() const { return m_numVertices; }
    std::uint32_t GetFVF() const { return m_fvf; }
    std::uint32_t Stride() const { return m_stride; }

    // The buffers as bytes: vertices (Stride() each), indices (uint16, three per face),
    // attributes (uint32 per face). Taking a writable span marks the mesh changed.
    std::span<std::uint8_t> Vertices();
    std::span<std::uint8_t> Indices();
    std::span<std::uint8_t> Attributes();
    std::span<const std::uint8_t> Vertices() const;
    std::span<const std::uint8_t> Indices() const;
    std::span<const std::uint8_t> Attributes() const;

    // Three entries per face, 0xFFFFFFFF where an edge has no neighbour; faces are
    // neighbours when they share both vertex indices of an edge.
    void GenerateAdjacency(std::vector<std::uint32_t>& out) const;
    // Drops unused vertices, sorts faces by attribute (stable), orders each subset for
    // the vertex cache and the vertices for fetch.
    bool OptimizeInplace();
    // Area-weighted, normalised per-vertex normals from the faces; no-op without normals.
    void ComputeNormals();
    // Draws the faces of one attribute with the device's current states; an empty
    // subset draws nothing and succeeds.
    bool DrawSubset(Device& device, std::uint32_t attribute);
    void MarkChanged() { ++m_version; }

    // Groups each subset's faces by the square of side `cellSize` on the ground (x and z)
    // their centre lies in, keeping their order within a square, into a second order of the
    // faces beside the mesh's own, and records each square's run of a subset as a cluster.
    // Also cuts each subset's faces in their own order into order runs. The buffers stay
    // as they are, so DrawSubset draws the same; a later change to them drops the clusters
    // and the runs. Built again for the same size with no change between, it leaves them be.
    void BuildClusters(float cellSize);
    // In clustered order; empty when none were built since the buffers last changed.
    std::span<const FaceCluster> Clusters() const;
    // By subset, each subset's in its own order; empty when the clusters are.
    std::span<const OrderRun> OrderRuns() const;
    // The faces in clustered order, three indices each; empty when the clusters are.
    std::span<const std::uint16_t> ClusteredIndices() const;
    // Draws `faceCount` faces from `startFace` of the given order with the device's current
    // states; the clustered order only while there are clusters.
    bool DrawFaces(Device& device, FaceOrder order, std::uint32_t startFace, std::uint32_t faceCount);

    // Used by Create: zero-filled buffers.
    XMesh(std::uint32_t faces, std::uint32_t vertices, std::uint32_t fvf);
    // Used by the loader: the buffers as built (Stride() bytes per vertex, three indices
    // and one attribute per face).
    XMesh(std::uint32_t fvf, std::vector<std::uint8_t> vertices, std::vector<std::uint16_t> indices,
          std::vector<std::uint32_t> attributes);

private:
    struct Range {
        std::uint32_t attribute;
        std::uint32_t startFace;
        std::uint32_t faceCount;
    };
    bool Upload(Device& device);
    bool Bind(Device& device);
    void RebuildAttributeTable();
    bool HasClusters() const { return m_clustersVersion == m_version && !m_clusters.empty(); }
    // Each subset's faces in their own order cut at every change of square, then short runs
    // merged and long ones split.
    void BuildOrderRuns(const std::vector<std::int64_t>& cell, const std::vector<std::int64_t>& squares);
    // A vertex's position; the origin for an index past the vertices.
    D3DVECTOR PositionOf(std::uint16_t vertex) const;
    // Takes the corners of a face into a bound.
    void GrowBound(std::uint32_t face, D3DVECTOR& low, D3DVECTOR& high) const;

    std::uint32_t m_fvf;
    std::uint32_t m_stride;
    std::uint32_t m_numVertices;
    std::vector<std::uint8_t> m_vertices;
    std::vector<std::uint16_t> m_indices;
    std::vector<std::uint32_t> m_attributes;

    std::uint64_t m_version = 1;
    std::uint64_t m_uploadedVersion = 0;
    Device* m_uploadedDevice = nullptr;
    std::unique_ptr<VertexBuffer> m_vertexBuffer;
    std::unique_ptr<IndexBuffer> m_indexBuffer;
    std::vector<Range> m_attributeTable;  // runs of equal attribute, in face order
    // The index buffer holds the faces in their own order, then, while there are clusters,
    // in clustered order: both orders draw from one buffer.
    bool m_uploadedClustered = false;
    std::vector<FaceCluster> m_clusters;
    std::vector<OrderRun> m_orderRuns;
    std::vector<std::uint16_t> m_clusteredIndices;
    std::uint64_t m_clustersVersion = 0;
    float m_clustersCell = 0.0f;
};

}  // namespace gfx::xfile
