// mdlMain: record builders shared by every drawing part. No state of its own.
#include "engine/mdlMain.h"

#include <filesystem>

#include "engine/cls3dEngine.h"
#include "platform/gfx/d3dx/image_file.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/math/d3dx_math.h"
#include "platform/os/data_files.h"

namespace {

// Wraps instead of clamping: 256 becomes 0, 300 becomes 44 and -1 becomes 255.
std::uint32_t LowByte(int value)
{
    return static_cast<std::uint32_t>(value) & 0xFFu;
}

// Material colours are scaled in double and stored as float.
float UnitByte(int value)
{
    return static_cast<float>(LowByte(value) / 255.0);
}

// Light colours are not scaled: the byte's own value.
float RawByte(int value)
{
    return static_cast<float>(LowByte(value));
}

enum class Axis {
    X,
    Y,
    Z
};

// The axis whose order component equals step; the previous axis when none does.
Axis AxisForStep(const D3DVECTOR& order, int step, Axis previous)
{
    const float wanted = static_cast<float>(step);
    // The match is exact, so order components must be whole numbers. When two axes share a step, X
    // wins over Y and Y over Z.
    if (order.x == wanted) {
        return Axis::X;
    }
    if (order.y == wanted) {
        return Axis::Y;
    }
    if (order.z == wanted) {
        return Axis::Z;
    }
    return previous;
}

}  // namespace

D3DVECTOR MakeVector(float x, float y, float z)
{
    return {x, y, z};
}

D3DVECTOR2 MakeVector2(float x, float y)
{
    return {x, y};
}

ScreenVertex MakeScreenVertex(float x, float y, D3DCOLOR color, float u, float v)
{
    return {x, y, 0.0f, 1.0f, color, u, v};
}

D3DCOLOR MakeColor(int red, int green, int blue)
{
    return MakeColorA(255, red, green, blue);
}

// Each part is masked before it is shifted, so an oversized value cannot spill into its neighbour.
// 255, 128, 128, 128 packs to 0xFF808080.
D3DCOLOR MakeColorA(int alpha, int red, int green, int blue)
{
    return (LowByte(alpha) << 24) | (LowByte(red) << 16) | (LowByte(green) << 8) | LowByte(blue);
}

D3DMATERIAL8 MakeMaterial(int red, int green, int blue, int emissiveRed, int emissiveGreen, int emissiveBlue,
                          float power, int transparency)
{
    D3DMATERIAL8 material {};
    // Transparency runs opposite to alpha: 0 gives opacity 1 and 255 gives 0. SetShadowState
    // passes 255 - intensity, so intensity 200 arrives as 55 and comes out as 200/255, about 0.78.
    const float opacity = static_cast<float>(1.0 - LowByte(transparency) / 255.0);
    material.Diffuse = {UnitByte(red), UnitByte(green), UnitByte(blue), opacity};
    // Only the diffuse colour carries the opacity; the other alphas stay 1.
    material.Ambient = {UnitByte(red), UnitByte(green), UnitByte(blue), 1.0f};
    material.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Emissive = {UnitByte(emissiveRed), UnitByte(emissiveGreen), UnitByte(emissiveBlue), 1.0f};
    material.Power = power;
    return material;
}

D3DLIGHT8 MakeLight(std::int32_t type, int diffuseRed, int diffuseGreen, int diffuseBlue, int specularRed,
                    int specularGreen, int specularBlue, const D3DVECTOR& position, const D3DVECTOR& direction,
                    float range, float attenuation1, float theta, float phi)
{
    D3DLIGHT8 light {};
    light.Type = type;
    light.Diffuse = {RawByte(diffuseRed), RawByte(diffuseGreen), RawByte(diffuseBlue), 1.0f};
    light.Ambient = light.Diffuse;
    light.Specular = {RawByte(specularRed), RawByte(specularGreen), RawByte(specularBlue), 1.0f};
    light.Position = position;
    light.Direction = direction;
    light.Range = range;
    light.Falloff = 1.0f;
    // With the constant and squared terms at 0, attenuation1 alone sets the fall-off of point and
    // spot lights: at 0.5, a light 100 units away is divided by 50.
    light.Attenuation0 = 0.0f;
    light.Attenuation1 = attenuation1;
    light.Attenuation2 = 0.0f;
    light.Theta = theta;
    light.Phi = phi;
    return light;
}

// Each component of order names the step, 0 to 2, at which its axis turns. Order (1, 0, 2) turns
// about Y, then X, then Z, because each new factor is multiplied on the right and so acts after
// the earlier ones.
D3DMATRIX MakeRotationMatrix(const D3DVECTOR& angles, const D3DVECTOR& order)
{
    D3DMATRIX rotation = gfx::math::MatrixIdentity();
    // Stands in as the previous axis if no component of order is 0.
    Axis axis = Axis::X;
    for (int step = 0; step < 3; ++step) {
        axis = AxisForStep(order, step, axis);
        // A zero angle adds no factor, so an unturned object keeps an exact identity.
        if (axis == Axis::X && angles.x != 0.0f) {
            rotation = gfx::math::MatrixMultiply(rotation, gfx::math::MatrixRotationX(angles.x));
        } else if (axis == Axis::Y && angles.y != 0.0f) {
            rotation = gfx::math::MatrixMultiply(rotation, gfx::math::MatrixRotationY(angles.y));
        } else if (axis == Axis::Z && angles.z != 0.0f) {
            rotation = gfx::math::MatrixMultiply(rotation, gfx::math::MatrixRotationZ(angles.z));
        }
    }
    return rotation;
}

// Follows Normal from the point to the plane, then goes the same distance beyond. For the plane y
// = 0 with Normal (0, 1, 0), the point (2, 5, 1) has its foot at (2, 0, 1) and its image at (2,
// -5, 1). The image is a true reflection only if Normal is perpendicular to Plane.
D3DVECTOR MirrorPoint(const TargetPlane& plane, const D3DVECTOR& point)
{
    const D3DVECTOR along = gfx::math::Vec3Add(point, plane.Normal);
    const std::optional<D3DVECTOR> foot = gfx::math::PlaneIntersectLine(plane.Plane, point, along);
    // A Normal parallel to the plane (or zero) never reaches it: there is no image to take,
    // so the point stands for itself.
    if (!foot) {
        return point;
    }
    return gfx::math::Vec3Add(*foot, gfx::math::Vec3Subtract(*foot, point));
}

namespace {

// Data file names are written as on a case-blind file system; find the real one.
std::filesystem::path ExistingFile(const std::string& fileName)
{
    const std::filesystem::path wanted(fileName);
    // The name as written wins. One without a file part, such as an empty name, leaves nothing to
    // look up and is returned unchanged.
    if (os::FileExists(wanted) || !wanted.has_filename())
        return wanted;
    const std::filesystem::path parent = wanted.has_parent_path() ? wanted.parent_path() : ".";
    // If no match is found, the name asked for goes on to the loader, and the failure is reported
    // from there.
    return os::ResolveDataFile(parent, wanted.filename().string()).value_or(wanted);
}

std::int32_t TextureFileFormat(D3DCOLOR colorKey, Bool16 editable)
{
    // Editable takes precedence over the colour key and gets full 8-bit channels with alpha.
    if (IsTrue(editable))
        return D3DFMT_A8R8G8B8;
    // A keyed texture needs the one alpha bit to make the key colour transparent; a key of 0 means
    // no keying.
    return colorKey != 0 ? D3DFMT_A1R5G5B5 : D3DFMT_R5G6B5;
}

}  // namespace

std::unique_ptr<gfx::Texture> LoadTextureFile(const std::string& FileName, D3DCOLOR ColorKey, std::int32_t MipLevels,
                                              Bool16 Editable)
{
    std::string why;
    return LoadTextureFile(FileName, ColorKey, MipLevels, Editable, why);
}

std::unique_ptr<gfx::Texture> LoadTextureFile(const std::string& FileName, D3DCOLOR ColorKey, std::int32_t MipLevels,
                                              Bool16 Editable, std::string& why)
{
    // Drops any reason left by an earlier call that used the same string.
    why.clear();
    if (Device == nullptr) {
        why = "no graphics device";
        return nullptr;
    }
    // Checked before the cast below, which would turn -1 into 4294967295 levels.
    if (MipLevels < 0) {
        why = "a negative mip level count";
        return nullptr;
    }
    try {
        gfx::d3dx::ImageLoadError error = gfx::d3dx::ImageLoadError::None;
        std::unique_ptr<gfx::Texture> texture = gfx::d3dx::CreateTextureFromFileEx(
            *Device, ExistingFile(FileName), std::uint32_t(MipLevels), 0, TextureFileFormat(ColorKey, Editable),
            D3DPOOL_MANAGED, ColorKey, &error);
        // Assigned on success as well, so callers should test the returned pointer, not this text.
        why = gfx::d3dx::ImageLoadErrorText(error);
        return texture;
    } catch (...) {
        why = "cannot be read: the file system refuses its name";
        return nullptr;
    }
}
