// Each wall is two bands: above the horizon the gradient runs from the haze up to the
// zenith row, below it the haze row alone. The texture wraps in u, one repeat per wall.
#include "citykit/sky_box.h"

#include "layout/ride_layout.h"

namespace citykit {

namespace {

// Kept off the texture's first and last row, where wrapping would blend the two ends.
constexpr float kZenithV = 0.01f;
constexpr float kHazeV = 0.99f;

struct Wall {
    Vec3 left, right;  // the bottom corners as seen from inside, at height 0
    Facing facing;
};

}  // namespace

MeshBuilder BuildSkyBox(const SkyBox& box)
{
    const float h = box.halfSize;
    constexpr layout::Point sky = layout::kSkyOrigin;
    const Vec3 c = {box.centre.x - sky.x, box.centre.y - sky.y, box.centre.z - sky.z};  // into the mesh's axes
    const float x0 = c.x - h, x1 = c.x + h;
    const float y0 = c.y - h, y1 = c.y + h, horizon = box.horizonY - sky.y;
    const float z0 = c.z - h, z1 = c.z + h;
    MeshBuilder mesh;
    const std::uint32_t material = mesh.Material(box.texture);
    // Seen from the inside, looking at each wall.
    const Wall walls[] = {
        {{x0, 0, z1}, {x1, 0, z1}, Facing::MinusZ},
        {{x1, 0, z1}, {x1, 0, z0}, Facing::MinusX},
        {{x1, 0, z0}, {x0, 0, z0}, Facing::PlusZ},
        {{x0, 0, z0}, {x0, 0, z1}, Facing::PlusX},
    };
    for (const Wall& w : walls) {
        auto at = [](Vec3 p, float y) { return Vec3 {p.x, y, p.z}; };
        mesh.AddQuad({at(w.left, horizon), at(w.left, y1), at(w.right, y1), at(w.right, horizon)},
                     {Uv {0, kHazeV}, Uv {0, kZenithV}, Uv {1, kZenithV}, Uv {1, kHazeV}}, w.facing, material);
        mesh.AddQuad({at(w.left, y0), at(w.left, horizon), at(w.right, horizon), at(w.right, y0)},
                     {Uv {0, kHazeV}, Uv {0, kHazeV}, Uv {1, kHazeV}, Uv {1, kHazeV}}, w.facing, material);
    }
    // The ceiling faces down, the floor up.
    AddGround(mesh, x0, z0, x1, z1, y1, {Uv {0, kZenithV}, Uv {0, kZenithV}, Uv {4, kZenithV}, Uv {4, kZenithV}},
              material, true);
    AddGround(mesh, x0, z0, x1, z1, y0, {Uv {0, kHazeV}, Uv {0, kHazeV}, Uv {4, kHazeV}, Uv {4, kHazeV}}, material);
    return mesh;
}

}  // namespace citykit
