// Boxes and fences. A facade tile is 16 × 16 units (four floors of four windows), so
// heights are whole floors and widths whole window bays, and no window is cut at a corner.
#include <algorithm>
#include <cmath>

#include "city_plan.h"
#include "texture_set.h"

namespace citygen {

namespace {

// Turns a footprint and a height into quads in the caller's mesh: a building gets four walls and a
// roof, a fence four walls and no top. In both functions a local lambda raises a ground edge to
// the top height and takes the texture repeats from the edge length.
constexpr float kFacadeTile = 16;
constexpr float kRoofTile = 32;
constexpr float kFenceTile = 8;

// Rounds to the nearest whole tile: a 40-unit wall is 2.5 tiles and gets 3. The floor of 1 keeps a
// 5-unit wall from rounding to 0 repeats, which would smear one texel column across it.
float Bays(float width)
{
    return std::max(1.0f, std::round(width / kFacadeTile));
}

}  // namespace

void AddBuilding(MeshBuilder& mesh, const Footprint& f, float height, int facadeFamily, bool gravelRoof)
{
    const float g = city::kGroundY, t = city::kGroundY + height;
    // Not rounded, unlike the width: a height of 20 gives 1.25 repeats, five floors of 4 units. v
    // is 0 at the top edge, so a height that is no multiple of 4 cuts the lowest floor.
    const float v = height / kFacadeTile;
    // facadeFamily indexes the table unchecked and must be in 0 to kFacadeCount - 1.
    const std::uint32_t lit = mesh.Material(kFacades[facadeFamily].lit);
    const std::uint32_t shaded = mesh.Material(kFacades[facadeFamily].shaded);
    auto side = [&](Vec3 bottomLeft, Vec3 bottomRight, float width, Facing facing, std::uint32_t material) {
        const float u = Bays(width);
        mesh.AddQuad(
            {bottomLeft, Vec3 {bottomLeft.x, t, bottomLeft.z}, Vec3 {bottomRight.x, t, bottomRight.z}, bottomRight},
            {Uv {0, v}, Uv {0, 0}, Uv {u, 0}, Uv {u, v}}, facing, material);
    };
    const float w = f.x1 - f.x0, d = f.z1 - f.z0;
    // Corners run left to right as seen from outside, so each call must swap ends to suit its
    // facing or the facade is mirrored.
    side({f.x0, g, f.z0}, {f.x1, g, f.z0}, w, Facing::MinusZ, shaded);
    side({f.x1, g, f.z1}, {f.x0, g, f.z1}, w, Facing::PlusZ, shaded);
    side({f.x0, g, f.z1}, {f.x0, g, f.z0}, d, Facing::MinusX, lit);
    side({f.x1, g, f.z0}, {f.x1, g, f.z1}, d, Facing::PlusX, lit);
    const float ru = w / kRoofTile, rv = d / kRoofTile;
    AddGround(mesh, f.x0, f.z0, f.x1, f.z1, t, {Uv {0, rv}, Uv {0, 0}, Uv {ru, 0}, Uv {ru, rv}},
              mesh.Material(gravelRoof ? tex::kRoofGravel : tex::kRoofTar));
}

// One quad per side: the mesh is drawn from both sides.
void AddFence(MeshBuilder& mesh, const Footprint& f, float height)
{
    const float g = city::kGroundY, t = city::kGroundY + height;
    const std::uint32_t fence = mesh.Material(tex::kFence);
    auto side = [&](Vec3 a, Vec3 b, float length, Facing facing) {
        // Only the length repeats; v spans one tile whatever the height, so a taller fence
        // stretches the wires.
        const float u = std::max(1.0f, std::round(length / kFenceTile));
        mesh.AddQuad({a, Vec3 {a.x, t, a.z}, Vec3 {b.x, t, b.z}, b}, {Uv {0, 1}, Uv {0, 0}, Uv {u, 0}, Uv {u, 1}},
                     facing, fence);
    };
    side({f.x0, g, f.z0}, {f.x1, g, f.z0}, f.x1 - f.x0, Facing::MinusZ);
    side({f.x1, g, f.z1}, {f.x0, g, f.z1}, f.x1 - f.x0, Facing::PlusZ);
    side({f.x0, g, f.z1}, {f.x0, g, f.z0}, f.z1 - f.z0, Facing::MinusX);
    side({f.x1, g, f.z0}, {f.x1, g, f.z1}, f.z1 - f.z0, Facing::PlusX);
}

}  // namespace citygen
