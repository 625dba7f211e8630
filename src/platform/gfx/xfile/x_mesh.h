// gfx::xfile::XMesh: a static triangle mesh loaded from a DirectX .X file (text, binary or
// MSZIP-compressed), with one attribute id per face, lockable byte buffers, in-place
// optimisation and subset drawing through the device's vertex and index buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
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

// A run of one subset's faces that lie together on the ground, with the bound of their
// vertices in the mesh's own axes. Clusters of different subsets on the same square of
// ground share a square number (0 up to the count of squares that hold faces).
struct FaceCluster {
    std::uint32_t attribute;
    std::uint32_t startFace;
    std::uint32_t faceCount;
    std::uint32_t square;
    D3DVECTOR low;
    D3DVECTOR high;
};

class XMesh {
public:
    // All meshes and frames of the file merged with their frame transforms, positions,
    // normals, UVs and winding as the file writes them (left-handed), identical vertices
    // joined, faces triangulated; attribute id = the file's material index. FVF is
    // XYZ | NORMAL, plus TEX1 when the file has UVs. None on a missing, garbage or
    // truncated file, or when more than 65,535 vertices would be needed.
    static std::unique_ptr<XMesh> LoadFromFile(const std::filesystem::path& path, std::vector<XMaterial>& materials);
    static std::unique_ptr<XMesh> LoadFromMemory(std::span<const std::uint8_t> bytes,
                                                 std::vector<XMaterial>& materials);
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

    // Orders each subset's faces by the square of side `cellSize` on the ground (x and z)
    // their centre lies in, keeping their order within a square, and records each such run
    // as a cluster. The subsets keep their faces, so DrawSubset draws the same; a later
    // change to the buffers drops the clusters. Built again for the same size with no
    // change between, it leaves them as they are.
    void BuildClusters(float cellSize);
    // In face order; empty when none were built since the buffers last changed.
    std::span<const FaceCluster> Clusters() const;
    // Draws `faceCount` faces from `startFace` with the device's current states.
    bool DrawFaces(Device& device, std::uint32_t startFace, std::uint32_t faceCount);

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
    std::vector<FaceCluster> m_clusters;
    std::uint64_t m_clustersVersion = 0;
    float m_clustersCell = 0.0f;
};

}  // namespace gfx::xfile
