#include "face_shading.h"

#include <array>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace cityimport {

namespace {

using citykit::Vec3;

constexpr std::size_t kOrientations = 6;
constexpr float kSteep = 0.7f;  // a face tilted less than about 45 degrees faces up or down
// The ride's lights multiply a face's colour by about 2.2 where the sun does not reach it
// and 2.8 where it does (measured), clipping the result: at the model's own colour the
// shades would all clip to one. Divided by this, a shaded face shows about the colour
// the material asks for, and none clips.
constexpr float kLightGain = 2.5f;

const char* OrientationName(Orientation facing)
{
    switch (facing) {
    case Orientation::Up:
        return "up";
    case Orientation::TowardsStart:
        return "back";
    case Orientation::Right:
        return "right";
    case Orientation::Left:
        return "left";
    case Orientation::AwayFromStart:
        return "front";
    case Orientation::Down:
        return "down";
    }
    return "";
}

// The model's own axes as up, right and backward (the rider looks along -backward):
// with y up the model's -z is forward, with z up its +y; both right-handed.
std::optional<Orientation> OrientationOf(const Vec3& a, const Vec3& b, const Vec3& c, UpAxis up)
{
    const Vec3 e = {b.x - a.x, b.y - a.y, b.z - a.z}, f = {c.x - a.x, c.y - a.y, c.z - a.z};
    const Vec3 n = {e.y * f.z - e.z * f.y, e.z * f.x - e.x * f.z, e.x * f.y - e.y * f.x};
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (!(length > 0.0f) || !std::isfinite(length))
        return std::nullopt;
    const float upward = (up == UpAxis::Y ? n.y : n.z) / length;
    const float right = n.x / length;
    const float backward = (up == UpAxis::Y ? n.z : -n.y) / length;
    if (upward >= kSteep)
        return Orientation::Up;
    if (upward <= -kSteep)
        return Orientation::Down;
    if (std::abs(right) > std::abs(backward))
        return right > 0 ? Orientation::Right : Orientation::Left;
    return backward > 0 ? Orientation::TowardsStart : Orientation::AwayFromStart;
}

}  // namespace

float ShadeOf(Orientation facing)
{
    // Light from above, a little from behind the start and from the left: the top
    // brightest, the sides a rider sees first next, the underside darkest. Each at least
    // 8 % of the colour from the others, so that two faces of one colour always part.
    static constexpr std::array<float, kOrientations> kShades = {1.00f, 0.86f, 0.62f, 0.74f, 0.52f, 0.40f};
    return kShades[std::size_t(facing)];
}

namespace {

// Faces of assimp's default material (or of none) get a white material of their own, as
// the city mesh draws them, so that they are shaded too.
void GiveDefaultMaterial(SourceModel& model)
{
    const std::uint32_t fallback = std::uint32_t(model.materials.size());
    bool used = false;
    for (std::uint32_t& m : model.vertexMaterials)
        if (m >= fallback) {
            m = fallback;
            used = true;
        }
    if (!used)
        return;
    SourceMaterial white;
    white.name = "default";
    model.materials.push_back(white);
}

}  // namespace

std::size_t ShadeUntexturedFaces(SourceModel& model, UpAxis up, std::size_t maxMaterials)
{
    GiveDefaultMaterial(model);
    const std::size_t original = model.materials.size();
    std::vector<std::array<std::int64_t, kOrientations>> shaded(original);
    for (auto& row : shaded)
        row.fill(-1);
    std::unordered_map<std::uint64_t, std::uint32_t> copies;  // (vertex, material) -> vertex
    std::size_t made = 0;

    const auto shadedMaterial = [&](std::uint32_t source, Orientation facing) -> std::int64_t {
        std::int64_t& index = shaded[source][std::size_t(facing)];
        if (index >= 0 || model.materials.size() >= maxMaterials)
            return index;
        SourceMaterial copy = model.materials[source];
        const float shade = ShadeOf(facing) / kLightGain;
        copy.r *= shade;
        copy.g *= shade;
        copy.b *= shade;
        copy.name += " (" + std::string(OrientationName(facing)) + ")";
        index = std::int64_t(model.materials.size());
        model.materials.push_back(std::move(copy));
        ++made;
        return index;
    };
    const auto vertexWith = [&](std::uint32_t vertex, std::uint32_t material) -> std::uint32_t {
        if (model.vertexMaterials[vertex] == material)
            return vertex;
        const std::uint64_t key = std::uint64_t(vertex) << 32 | material;
        if (auto known = copies.find(key); known != copies.end())
            return known->second;
        const auto copy = std::uint32_t(model.positions.size());
        model.positions.push_back(model.positions[vertex]);
        model.uvs.push_back(model.uvs[vertex]);
        model.vertexMaterials.push_back(material);
        copies.emplace(key, copy);
        return copy;
    };
    // A vertex keeps its first face's material; the others' faces get copies of it.
    const std::vector<std::uint32_t> before = model.vertexMaterials;
    std::vector<bool> claimed(before.size(), false);
    for (citykit::Triangle& face : model.faces) {
        const std::uint32_t source = before[face.a];
        if (source >= original)
            continue;
        const SourceMaterial& material = model.materials[source];
        if (material.picture >= 0 || material.blend)
            continue;
        const std::optional<Orientation> facing =
            OrientationOf(model.positions[face.a], model.positions[face.b], model.positions[face.c], up);
        if (!facing)
            continue;
        const std::int64_t target = shadedMaterial(source, *facing);
        if (target < 0)
            continue;
        for (std::uint32_t* corner : {&face.a, &face.b, &face.c}) {
            if (!claimed[*corner] && before[*corner] == source) {
                claimed[*corner] = true;
                model.vertexMaterials[*corner] = std::uint32_t(target);
                copies.emplace(std::uint64_t(*corner) << 32 | std::uint32_t(target), *corner);
                continue;
            }
            *corner = vertexWith(*corner, std::uint32_t(target));
        }
    }
    return made;
}

}  // namespace cityimport
