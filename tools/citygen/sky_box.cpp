// Each wall is two bands: above the horizon the gradient runs from the haze up to the
// zenith row, below it the haze row alone. The texture wraps in u, one repeat per wall.
#include "sky_box.h"

#include "texture_set.h"

namespace citygen {

namespace {

// Kept off the texture's first and last row, where wrapping would blend the two ends.
constexpr float kZenithV = 0.01f;
constexpr float kHazeV = 0.99f;

struct Wall {
    Vec3 left, right;  // the bottom corners as seen from inside, at height 0
    Facing facing;
};

}  // namespace

MeshBuilder BuildSky()
{
    const float h = sky::kHalfSize;
    // Scene-space corners moved into the mesh's axes.
    const float x0 = -h - sky::kPlacement.x, x1 = h - sky::kPlacement.x;
    const float y0 = -h - sky::kPlacement.y, y1 = h - sky::kPlacement.y, horizon = -sky::kPlacement.y;
    const float z0 = -h - sky::kPlacement.z, z1 = h - sky::kPlacement.z;
    MeshBuilder mesh;
    const std::uint32_t material = mesh.Material(tex::kSky);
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

}  // namespace citygen
