// The textures the city is written with: each a picture with its material's colour (and,
// when it blends, its opacity) baked in, since the ride draws textured faces at the
// texture's own colours. Named so that the ride finds them: upper case, letters, digits
// and underscores, unique without regard to case, "_a" first when they blend.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model_reader.h"

namespace cityimport {

struct OutputTexture {
    std::string name;    // as the map list and the mesh give it; the file is its upper case
    std::string source;  // what it was made from, for the summary
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    bool alpha = false;  // written with its alpha (32 bits) and blended by the ride

    std::string File() const;  // the name in upper case, as the ride opens it
};

class TextureSet {
public:
    TextureSet();

    // The texture name a material is drawn with; empty when it is drawn with its colour alone.
    std::string For(const SourceMaterial& material, const std::vector<Picture>& pictures);
    // A texture of its own, such as the sky's.
    std::string Add(const std::string& stem, int width, int height, std::vector<std::uint32_t> argb,
                    const std::string& source);

    const std::vector<OutputTexture>& Textures() const { return m_textures; }

private:
    std::string UniqueName(const std::string& stem, bool alpha);

    std::vector<OutputTexture> m_textures;
    std::set<std::string> m_taken;  // upper-case file names
    std::map<std::tuple<int, std::uint32_t, bool>, std::string> m_byBake;
};

}  // namespace cityimport
