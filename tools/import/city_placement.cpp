// The start stands on the lowest face under it: a street under a bridge is the street.
#include "city_placement.h"

#include <algorithm>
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

namespace {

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

}  // namespace

CityPlacement PlaceCity(const std::vector<Vec3>& scene, const std::vector<citykit::Triangle>& faces,
                        const Options& options)
{
    Vec3 low {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vec3 high {-low.x, -low.y, -low.z};
    for (const citykit::Triangle& f : faces)  // the points the faces use: a stray one does not count
        for (const std::uint32_t i : {f.a, f.b, f.c}) {
            const Vec3& v = scene[i];
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
    CityPlacement placement;
    placement.startGiven = options.start.has_value();
    std::array<float, 2> start = {(low.x + high.x) / 2, (low.z + high.z) / 2};
    if (options.start)
        start = StartToScene(*options.start, options.up, options.scale);
    const std::optional<float> surface = LowestSurface(scene, faces, start[0], start[1]);
    placement.startOnSurface = surface.has_value();
    const float ground = surface.value_or(low.y);
    placement.startInModel = SceneToStart(start[0], start[1], options.up, options.scale);
    placement.groundHeight = ground / options.scale;
    constexpr layout::Point target = layout::kStartOnGround;
    placement.move = {target.x - start[0], target.y - ground, target.z - start[1]};
    return placement;
}

}  // namespace cityimport
