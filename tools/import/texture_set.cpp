#include "texture_set.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace cityimport {

namespace {

constexpr std::size_t kMaxStem = 32;
// The ride keeps every texture whole in memory; a larger one is halved down to this side.
constexpr int kMaxSide = 2048;
constexpr int kSwatchSize = 4;  // an untextured material that blends is drawn with a swatch of its colour

std::uint8_t Unit(float value)
{
    return std::uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

std::uint32_t PackColour(float r, float g, float b, float a)
{
    return std::uint32_t(Unit(a)) << 24 | std::uint32_t(Unit(r)) << 16 | std::uint32_t(Unit(g)) << 8 | Unit(b);
}

std::uint8_t Times(std::uint32_t channel, std::uint8_t factor)
{
    return std::uint8_t((channel * factor + 127) / 255);
}

// The stem of a name the ride can look up: letters and digits in upper case, anything
// else an underscore (the map list splits at commas and quotes, and skips leading spaces).
std::string Stem(const std::string& source)
{
    std::string stem;
    const std::size_t slash = source.find_last_of("/\\");
    std::string base = slash == std::string::npos ? source : source.substr(slash + 1);
    if (const std::size_t dot = base.find_last_of('.'); dot != std::string::npos && dot > 0)
        base.resize(dot);
    for (const char c : base) {
        const auto u = static_cast<unsigned char>(c);
        stem += std::isalnum(u) != 0 && u < 0x80 ? char(std::toupper(u)) : '_';
        if (stem.size() == kMaxStem)
            break;
    }
    return stem.empty() ? "TEXTURE" : stem;
}

// Halved until it fits, each time averaging 2 × 2 texels (an odd last row or column
// is left out).
void Shrink(OutputTexture& t)
{
    if (t.width > kMaxSide || t.height > kMaxSide)
        t.source += " (scaled down from " + std::to_string(t.width) + " x " + std::to_string(t.height) + ")";
    while (t.width > kMaxSide || t.height > kMaxSide) {
        const int w = std::max(1, t.width / 2), h = std::max(1, t.height / 2);
        std::vector<std::uint32_t> half(std::size_t(w) * std::size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint32_t sum[4] = {};
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        const int sx = std::min(t.width - 1, 2 * x + dx), sy = std::min(t.height - 1, 2 * y + dy);
                        const std::uint32_t p = t.argb[std::size_t(sy) * std::size_t(t.width) + std::size_t(sx)];
                        for (int c = 0; c < 4; ++c)
                            sum[c] += (p >> (8 * c)) & 0xFF;
                    }
                std::uint32_t p = 0;
                for (int c = 0; c < 4; ++c)
                    p |= ((sum[c] + 2) / 4) << (8 * c);
                half[std::size_t(y) * std::size_t(w) + std::size_t(x)] = p;
            }
        t.argb = std::move(half);
        t.width = w;
        t.height = h;
    }
}

// The ride loads a blended texture with one bit of alpha. Partial alpha is dithered over
// 4 × 4 texels, so that filtering brings back about as much of what lies behind.
void DitherAlpha(std::vector<std::uint32_t>& argb, int width)
{
    static constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (std::size_t i = 0; i < argb.size(); ++i) {
        const int x = int(i % std::size_t(width)), y = int(i / std::size_t(width));
        const std::uint32_t alpha = argb[i] >> 24;
        const std::uint32_t threshold = std::uint32_t(kBayer[y & 3][x & 3] * 16 + 8);
        argb[i] = (argb[i] & 0x00FFFFFFu) | (alpha > threshold ? 0xFF000000u : 0u);
    }
}

std::string UpperCase(std::string text)
{
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string OutputTexture::File() const
{
    return UpperCase(name);
}

TextureSet::TextureSet()
{
    // The data directory's other files, and the snapshot the ride writes there.
    m_taken = {"MAPLST.TXT", "SKY1.X", "_ROCK_H.X", "DEFAULT.DAT", "CONFIG.DAT", "ZZ.BMP"};
}

std::string TextureSet::UniqueName(const std::string& stem, bool alpha)
{
    // Only "_a" blends: an opaque name must not start so, which its upper case never does.
    const std::string prefix = alpha ? "_a" : "";
    for (int n = 1;; ++n) {
        const std::string name = prefix + stem + (n == 1 ? "" : "_" + std::to_string(n)) + ".BMP";
        if (m_taken.insert(UpperCase(name)).second)
            return name;
    }
}

std::string TextureSet::For(const SourceMaterial& material, const std::vector<Picture>& pictures)
{
    const float opacity = material.blend ? material.opacity : 1.0f;
    const std::uint32_t colour = PackColour(material.r, material.g, material.b, opacity);
    if (material.picture < 0 && !material.blend)
        return {};
    const auto key = std::make_tuple(material.picture, colour, material.blend);
    if (auto known = m_byBake.find(key); known != m_byBake.end())
        return known->second;

    OutputTexture texture;
    texture.alpha = material.blend;
    if (material.picture < 0) {
        texture.width = texture.height = kSwatchSize;
        texture.argb.assign(kSwatchSize * kSwatchSize, colour);
        texture.source = "the colour of material '" + material.name + "'";
        texture.name = UniqueName(Stem(material.name), true);
    } else {
        const Picture& picture = pictures[std::size_t(material.picture)];
        texture.width = picture.width;
        texture.height = picture.height;
        texture.argb = picture.argb;
        texture.source = picture.source;
        if (colour != 0xFFFFFFFFu) {
            const std::uint8_t fa = std::uint8_t(colour >> 24), fr = std::uint8_t(colour >> 16),
                               fg = std::uint8_t(colour >> 8), fb = std::uint8_t(colour);
            for (std::uint32_t& p : texture.argb)
                p = std::uint32_t(Times(p >> 24, fa)) << 24 | std::uint32_t(Times((p >> 16) & 0xFF, fr)) << 16 |
                    std::uint32_t(Times((p >> 8) & 0xFF, fg)) << 8 | Times(p & 0xFF, fb);
            texture.source += " (with the colour of material '" + material.name + "')";
        }
        if (!texture.alpha)
            for (std::uint32_t& p : texture.argb)
                p |= 0xFF000000u;
        texture.name = UniqueName(Stem(picture.name), texture.alpha);
    }
    Shrink(texture);
    if (texture.alpha)
        DitherAlpha(texture.argb, texture.width);
    m_byBake.emplace(key, texture.name);
    m_textures.push_back(std::move(texture));
    return m_textures.back().name;
}

std::string TextureSet::Add(const std::string& stem, int width, int height, std::vector<std::uint32_t> argb,
                            const std::string& source)
{
    OutputTexture texture;
    texture.name = UniqueName(Stem(stem), false);
    texture.source = source;
    texture.width = width;
    texture.height = height;
    texture.argb = std::move(argb);
    m_textures.push_back(std::move(texture));
    return m_textures.back().name;
}

}  // namespace cityimport
