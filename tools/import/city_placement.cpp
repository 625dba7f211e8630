// A start given (by --start or by a node) is taken as it is; otherwise open ground is
// looked for, and a model with none, or too small to ride through, is shown from outside.
#include "city_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "layout/ride_layout.h"

namespace cityimport {

using citykit::Vec3;

citykit::Vec3 ToSceneAxes(const Vec3& m, UpAxis up, float scale)
{
    if (up == UpAxis::Y)
        return {m.x * scale, m.y * scale, -m.z * scale};
    return {m.x * scale, m.z * scale, m.y * scale};
}

Vec3 CityPlacement::Apply(const Vec3& p) const
{
    return {p.x * turnCos - p.z * turnSin + move.x, p.y + move.y, p.x * turnSin + p.z * turnCos + move.z};
}

namespace {

// Lowered under a model's own faces at the start, so that the two never fight for a pixel.
constexpr float kPlaneBelowFaces = 0.1f;

// Scene ground (x, z) of a start given in the model's ground axes.
std::array<float, 2> StartToScene(const std::array<float, 2>& start, UpAxis up, float scale)
{
    const Vec3 onGround = up == UpAxis::Y ? ToSceneAxes({start[0], 0, start[1]}, up, scale)
                                          : ToSceneAxes({start[0], start[1], 0}, up, scale);
    return {onGround.x, onGround.z};
}

std::array<float, 2> SceneToStart(float x, float z, UpAxis up, float scale)
{
    return up == UpAxis::Y ? std::array<float, 2> {x / scale, -z / scale} : std::array<float, 2> {x / scale, z / scale};
}

// The height of the lowest face above (x, z), if any lies there.
std::optional<float> LowestSurface(const std::vector<Vec3>& p, const std::vector<citykit::Triangle>& faces, float x,
                                   float z)
{
    std::optional<float> lowest;
    for (const citykit::Triangle& f : faces) {
        const Vec3 &a = p[f.a], &b = p[f.b], &c = p[f.c];
        const float d = (b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z);
        if (d == 0.0f)
            continue;  // seen edge-on from above: a wall
        const float u = ((x - a.x) * (c.z - a.z) - (c.x - a.x) * (z - a.z)) / d;
        const float v = ((b.x - a.x) * (z - a.z) - (x - a.x) * (b.z - a.z)) / d;
        if (u < 0.0f || v < 0.0f || u + v > 1.0f)
            continue;
        const float y = a.y + u * (b.y - a.y) + v * (c.y - a.y);
        if (!lowest || y < *lowest)
            lowest = y;
    }
    return lowest;
}

// The bounds of the points the faces use (a stray one does not count), numbers or not.
SceneBounds PlainBounds(const std::vector<Vec3>& scene, const std::vector<citykit::Triangle>& faces)
{
    constexpr float kMax = std::numeric_limits<float>::max();
    SceneBounds b {{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}};
    for (const citykit::Triangle& f : faces)
        for (const std::uint32_t i : {f.a, f.b, f.c}) {
            const Vec3& v = scene[i];
            b.low = {std::min(b.low.x, v.x), std::min(b.low.y, v.y), std::min(b.low.z, v.z)};
            b.high = {std::max(b.high.x, v.x), std::max(b.high.y, v.y), std::max(b.high.z, v.z)};
        }
    return b;
}

// A start on a given ground point: on the lowest face over it, else the model's lowest point.
StartPoint OnGroundPoint(const std::vector<Vec3>& scene, const std::vector<citykit::Triangle>& faces,
                         const SceneBounds& bounds, float x, float z, bool& onSurface)
{
    const std::optional<float> surface = LowestSurface(scene, faces, x, z);
    onSurface = surface.has_value();
    StartPoint start;
    start.x = x;
    start.z = z;
    start.ground = surface.value_or(bounds.low.y);
    return start;
}

// The node's place and its forward axis on the ground (the model's forward when it
// points straight up or down).
StartPoint FromNode(const StartMark& mark, const Options& options)
{
    const Vec3 at = ToSceneAxes(mark.position, options.up, options.scale);
    const Vec3 ahead = ToSceneAxes(options.up == UpAxis::Y ? mark.minusZ : mark.plusY, options.up, 1.0f);
    StartPoint start;
    start.x = at.x;
    start.z = at.z;
    start.ground = at.y;
    const float length = std::hypot(ahead.x, ahead.z);
    if (length > 1e-6f && std::isfinite(length)) {
        start.headingX = ahead.x / length;
        start.headingZ = ahead.z / length;
    }
    return start;
}

// Open ground the model offers, else a place in front of it.
StartPoint FoundStart(const SceneRays& rays, CityPlacement& placement)
{
    const SceneBounds& b = rays.Bounds();
    const bool small = std::max(b.high.x - b.low.x, b.high.z - b.low.z) < kSmallestRideThrough;
    std::optional<StartPoint> found;
    if (!small)
        found = FindOpenGround(rays, std::nullopt);
    // A model without ground: open ground between its parts. A start found above the
    // model's feet is looked for again over a plane there, which shows a roof for what it
    // is (its edge drops to the plane); a street or a hill is found again as it was.
    const bool raised = found && found->ground > b.low.y + kHeadRoom;
    if (!small && (!found || raised))
        if (std::optional<StartPoint> between = FindOpenGround(rays, b.low.y))
            found = between;
    placement.from = found ? StartFrom::OpenGround : StartFrom::Framed;
    placement.standStill = !found;
    const StartPoint start = found ? *found : FrameFromOutside(b, b.low.y);
    placement.startOnSurface = !start.onPlane;
    return start;
}

}  // namespace

CityPlacement PlaceCity(const std::vector<Vec3>& scene, const std::vector<citykit::Triangle>& faces,
                        const Options& options, const std::optional<StartMark>& mark)
{
    CityPlacement placement;
    const SceneRays rays(scene, faces);
    placement.bounds = rays.Usable() ? rays.Bounds() : PlainBounds(scene, faces);
    const SceneBounds& b = placement.bounds;
    const float middleX = (b.low.x + b.high.x) / 2, middleZ = (b.low.z + b.high.z) / 2;

    StartPoint start;
    if (options.start) {
        placement.from = StartFrom::Option;
        const std::array<float, 2> at = StartToScene(*options.start, options.up, options.scale);
        start = OnGroundPoint(scene, faces, b, at[0], at[1], placement.startOnSurface);
    } else if (mark && std::isfinite(mark->position.x)) {
        placement.from = StartFrom::Node;
        placement.node = mark->name;
        start = FromNode(*mark, options);
        placement.startOnSurface = true;
    } else if (!rays.Usable()) {
        placement.from = StartFrom::Middle;
        start = OnGroundPoint(scene, faces, b, middleX, middleZ, placement.startOnSurface);
    } else {
        start = FoundStart(rays, placement);
    }

    if (rays.Usable() && !HasGround(rays, start)) {
        const bool onFaces = rays.LevelAt(start.x, start.z, start.ground, 0.5f);
        placement.groundPlane = start.ground - (onFaces ? kPlaneBelowFaces : 0.0f);
    }
    // The turn takes the heading to the ride's forward, +z; the move the start under the rider.
    placement.turnCos = start.headingZ;
    placement.turnSin = start.headingX;
    constexpr layout::Point target = layout::kStartOnGround;
    const Vec3 turned = {start.x * placement.turnCos - start.z * placement.turnSin, start.ground,
                         start.x * placement.turnSin + start.z * placement.turnCos};
    placement.move = {target.x - turned.x, target.y - turned.y, target.z - turned.z};
    if (placement.groundPlane)
        *placement.groundPlane += placement.move.y;

    placement.startInModel = SceneToStart(start.x, start.z, options.up, options.scale);
    const std::array<float, 2> heading = SceneToStart(start.headingX, start.headingZ, options.up, 1.0f);
    placement.headingInModel = heading;
    placement.groundHeight = start.ground / options.scale;
    return placement;
}

}  // namespace cityimport
