// Where the rider starts when the model does not say: open ground inside the model, or,
// for a model too small to ride through (or with no open ground), a place in front of
// it from which the ride's camera shows it whole. All in scene axes (x right, y up, z
// forward), before the model is moved under the ride's start.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "citykit/mesh.h"

namespace cityimport {

// The rider's eye over the ground, and the room it needs above it.
inline constexpr float kEyeHeight = 1.5f;
inline constexpr float kHeadRoom = 2.5f;
// A model whose footprint is narrower than this each way is shown from outside.
inline constexpr float kSmallestRideThrough = 80.0f;

struct SceneBounds {
    citykit::Vec3 low, high;
};

// The model's faces by square of ground, for casting rays at them.
class SceneRays {
public:
    SceneRays(const std::vector<citykit::Vec3>& points, const std::vector<citykit::Triangle>& faces);

    bool Usable() const { return m_usable; }  // some faces, all of their points numbers
    const SceneBounds& Bounds() const { return m_bounds; }

    struct Surface {
        float height;
        bool level;  // tilted less than about 45 degrees: ground, a floor, a roof
    };
    // The highest face over (x, z), if any.
    std::optional<Surface> Top(float x, float z) const;
    // Whether a level face lies over (x, z) within `tolerance` of `height`.
    bool LevelAt(float x, float z, float height, float tolerance) const;
    // How far a horizontal ray from `from` along (dx, dz) (of length 1) runs before it
    // meets a face; `limit` when it meets none that near.
    float Clear(const citykit::Vec3& from, float dx, float dz, float limit) const;

private:
    template <typename Visit>
    void FacesOver(float x, float z, Visit visit) const;
    int CellOf(float offset, int cells) const;

    const std::vector<citykit::Vec3>& m_points;
    const std::vector<citykit::Triangle>& m_faces;
    SceneBounds m_bounds;
    bool m_usable = false;
    int m_columns = 1, m_rows = 1;
    float m_cellSize = 1;
    std::vector<std::vector<std::uint32_t>> m_cells;
    mutable std::vector<std::uint32_t> m_seen;  // the ray each face was last tried against
    mutable std::uint32_t m_ray = 0;
};

struct StartPoint {
    float x = 0, z = 0;
    float ground = 0;                  // the height the rider stands on
    float headingX = 0, headingZ = 1;  // the way the rider looks, of length 1
    float clearLine = 0;               // how far the rider sees clear that way (open ground)
    bool onPlane = false;              // stands on the ground plane, not on a face of the model
};

// Open ground: a level face with open sky over it and no sudden drop around it, from
// which a line at eye height runs clear; the middle of the model first, then the places
// nearest it. With `plane`, a ground at that height under the whole model counts too.
std::optional<StartPoint> FindOpenGround(const SceneRays& rays, std::optional<float> plane);

// In front of the model (before its nearest side along the ride's forward), standing on
// `ground`, as near as the ride's camera (20 m behind the rider and 10 m up, looking at
// the ground 30 m ahead of it) still sees the whole of `bounds`.
StartPoint FrameFromOutside(const SceneBounds& bounds, float ground);

// Whether the model has ground of its own at the start: a level face at its height under
// it, and level faces near that height (within a quarter of the model's height, or the
// head room) under at least half of the model's footprint.
bool HasGround(const SceneRays& rays, const StartPoint& start);

}  // namespace cityimport
