// cls3dObject: one static mesh loaded from a .X file, with its materials, references into
// the shared texture table, a position and a rotation. It is measured, turned, made
// transparent and drawn; around a device reset it stores and rebuilds its buffers.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drawables/placement.h"
#include "drawables/view_culling.h"
#include "engine/engine_link.h"
#include "engine/registered_object.h"
#include "platform/gfx/device/d3d_types.h"
#include "platform/gfx/device/device_state.h"
#include "platform/gfx/xfile/x_mesh.h"
#include "platform/os/bool16.h"

class cls3dEngine;

inline constexpr int kTextureRefRows = 1025;

// A mesh file read and parsed, which needs neither the engine nor its thread: a loader
// thread makes it, LoadParsed takes it. No mesh when the file did not load, and then
// `error` says why.
struct ParsedMeshFile {
    std::unique_ptr<gfx::xfile::XMesh> mesh;
    std::vector<gfx::xfile::XMaterial> materials;
    gfx::xfile::XLoadError error = gfx::xfile::XLoadError::None;
    bool optimized = false;  // Optimize ran: cls3dObject::optimize finds the mesh's part done

    static ParsedMeshFile Read(const std::string& File);
    // The part of cls3dObject::optimize that changes the mesh itself, ahead of it, on the
    // loader's thread; throws as optimize does.
    void Optimize();
};

// What the meshes of a scene drawn one after another with the same states (the city's
// opaque subsets) found hiding: an occluder of one hides what the next ones would draw.
// Made anew at the first mesh that works out a new view; a mesh of another placement keeps
// its own.
class SharedOcclusion {
private:
    friend class cls3dObject;
    culling::OcclusionTiles m_tiles;
    D3DMATRIX m_objectToClip {};
    gfx::Viewport m_viewport {};
    bool m_made = false;
    std::uint64_t m_generation = 0;  // counts the times it was made anew
};

// Placed comes before the members, so that TranslationMatrix below can refer into its placement.
class cls3dObject final : public RegisteredObject, public Placed {
public:
    cls3dObject();
    ~cls3dObject() override;
    cls3dObject(const cls3dObject&) = delete;
    cls3dObject& operator=(const cls3dObject&) = delete;

    void Cleanup() override;
    // Optimises the mesh and records its statistics; throws when there is no mesh or the
    // optimiser fails (callers run it as a guarded step).
    void optimize();
    Bool16 LoadFromFile(const std::string& File, std::int32_t MipLevels);
    // LoadFromFile's second half, on a file already parsed.
    Bool16 LoadParsed(ParsedMeshFile parsed);
    void SetTransparency(std::uint8_t Transparency);
    void SetSpecPower(float SpecPower);
    D3DVECTOR GetLowPoint() const { return GetBoundPoint(0); }
    D3DVECTOR GetHighPoint() const { return GetBoundPoint(1); }
    D3DVECTOR GetMidPoint() const { return GetBoundPoint(2); }
    void Render();
    // Render's subsets from `first` up to, not including, `end`; with `shared`, hidden also
    // by what the meshes drawn before it with it found, and adding its own to it.
    void RenderSubsets(std::int32_t first, std::int32_t end, SharedOcclusion* shared = nullptr);
    // The subsets before this one are opaque and write depth (textured, not "_a"): what lies
    // behind all of them can be drawn after them with the same picture.
    std::int32_t FirstBlendedSubset() const;
    void StoreData() override;
    void ReStoreData() override;

    // Drops the mesh without leaving the registry (the engine's store pass).
    void ReleaseMesh() override { m_mesh.reset(); }

    std::vector<D3DMATERIAL8> Materials;
    // Row i: the material's texture file name, and its table index as "#000" text.
    std::array<std::array<std::string, 2>, kTextureRefRows> TextureRefs;
    std::int32_t MaterialCount = 0;
    // Always the translation of Position: read-only, the placement keeps it.
    const D3DMATRIX& TranslationMatrix = m_placement.Translation();
    std::uint32_t FVF = 0;
    std::int32_t VertexSize = 0;
    std::int32_t VertexCount = 0;
    std::int32_t FaceCount = 0;
    std::vector<std::uint8_t> SavedVertices;
    std::vector<std::uint8_t> SavedIndices;
    std::vector<std::uint8_t> SavedAttributes;

    bool HasMesh() const { return m_mesh != nullptr; }
    gfx::xfile::XMesh* Mesh() { return m_mesh.get(); }

private:
    // A flat face, or two triangles that make one, large enough to hide what lies behind it.
    struct Occluder {
        std::uint32_t cornerCount;
        std::array<D3DVECTOR, 4> corners;
        culling::FacePlane plane;
    };
    // The view and states the visibility of the clusters was worked out for.
    struct CullKey {
        D3DMATRIX objectToClip;
        gfx::Viewport viewport;
        std::int32_t first;
        std::int32_t end;
        bool occlusion;
        const SharedOcclusion* shared;  // none: its own tiles
        std::uint64_t generation;       // the shared tiles', when worked out
    };

    D3DVECTOR GetBoundPoint(int selector) const;
    // With `speedWork` off, the subset is drawn whole, in the mesh's own order.
    void RenderSubset(const cls3dEngine& engine, std::uint32_t subset, bool speedWork);
    // Groups the mesh's faces in clusters on the ground and finds each one's occluders.
    void BuildClusters();
    bool OccludesAsDrawn(std::uint32_t subset) const;
    // Which clusters of subsets [first, end) may show a pixel in the present view.
    void UpdateVisibility(const cls3dEngine& engine, std::int32_t first, std::int32_t end, SharedOcclusion* shared);
    bool OcclusionHolds(const cls3dEngine& engine) const;
    // The subset's faces that may show: in clusters, or where the device's states let the
    // order of the faces decide a pixel, in order runs in the mesh's own order.
    void DrawVisibleFaces(std::uint32_t subset);
    void DrawVisibleClusters(std::uint32_t subset);
    void DrawVisibleRuns(std::uint32_t subset);
    bool ClusterShows(const gfx::xfile::FaceCluster& cluster, std::uint32_t c) const
    {
        return m_squareShows[cluster.square] != 0 && m_clusterShows[c] != 0;
    }
    // Tested when drawn, against the view and the occluders of the last UpdateVisibility.
    bool RunShows(const gfx::xfile::OrderRun& run) const;

    std::unique_ptr<gfx::xfile::XMesh> m_mesh;
    bool m_meshOptimized = false;                                 // loaded from a ParsedMeshFile that was optimised
    std::vector<Occluder> m_occluders;                            // by cluster
    std::vector<std::uint32_t> m_occludersOf;                     // cluster c's: [c], up to [c + 1]
    std::vector<std::uint32_t> m_clustersOf;                      // subset b's clusters: [b], up to [b + 1]
    std::vector<std::uint32_t> m_runsOf;                          // subset b's order runs: [b], up to [b + 1]
    std::vector<std::uint8_t> m_clusterShows;                     // per cluster of a square in the view
    std::vector<culling::Box> m_squareBounds;                     // per square of ground, its clusters' bound
    std::vector<std::uint8_t> m_squareShows;                      // per square: in the view
    std::vector<std::uint32_t> m_squareClusterStart;              // square q's clusters: [q], up to [q + 1] ...
    std::vector<std::uint32_t> m_squareClusters;                  // ... of these cluster numbers
    std::vector<std::pair<double, std::uint32_t>> m_squareOrder;  // nearest w and square, per view
    std::optional<CullKey> m_culledFor;
    std::optional<culling::ViewVolume> m_volume;  // of m_culledFor; none when nothing is left out
    culling::OcclusionTiles m_occlusion;
    bool m_occlusionFilled = false;  // m_occlusionUsed holds the occluders of m_culledFor's call
    // m_occlusion, or the shared tiles m_culledFor's call was worked out with.
    const culling::OcclusionTiles* m_occlusionUsed = &m_occlusion;
    // The engine this object registered with. Loading leaves its registry, but the object
    // still draws through it.
    EngineLink m_engine;
};
