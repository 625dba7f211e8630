// The world's shared texture table: 1025 entries of a file name as the map list gives it
// and the texture loaded from it. World loading fills it; meshes look names up in it
// once, at load, and draw with the textures by index. No mesh releases a texture.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/gfx/device/resources.h"

inline constexpr int kTextureTableSize = 1025;
// Stands in for a mesh texture name that the table does not hold.
inline constexpr int kMissingTextureIndex = 7;

struct TextureTableEntries {
    std::array<std::string, kTextureTableSize> Names;
    std::array<std::unique_ptr<gfx::Texture>, kTextureTableSize> Textures;

    // Every name empty, every texture released.
    void Clear();
};

extern TextureTableEntries TextureTable;
