// The sky gradient with clouds, the see-through fence, and the two keyed stand-ins
// (whiteb0, plum0) that the ride expects in its map list.
#include <algorithm>
#include <cmath>

#include "random.h"
#include "texture_set.h"

namespace citygen {

namespace {

// The fence's transparent texel: red with alpha 0, the map list's colour key exactly.
constexpr std::uint32_t kKeyTexel = 0x00FF0000;
constexpr std::uint32_t kWire = 0xFF8C8C88;
constexpr std::uint32_t kPost = 0xFF5A5A58;

}  // namespace

// v = 0 is the zenith, v = 1 the horizon; u wraps around the sky box.
Image PaintSky()
{
    constexpr int kSize = 256;
    Image image(kSize, kSize, {});
    const auto octaves = MakeOctaves(21, 4, 5);
    const Rgb zenith = {0.22f, 0.42f, 0.78f}, horizon = {0.78f, 0.85f, 0.92f};
    for (int y = 0; y < kSize; ++y) {
        const float t = float(y) / float(kSize - 1);
        const Rgb clear = Mix(zenith, horizon, std::pow(t, 1.6f));
        // Clouds thin out towards the horizon haze.
        const float amount = 0.8f * (1.0f - t * t);
        for (int x = 0; x < kSize; ++x) {
            const float n = Fractal(octaves, x, y, kSize);
            const float cloud = std::clamp((n - 0.52f) * 4.0f, 0.0f, 1.0f) * amount;
            image.Set(x, y, Mix(clear, {0.96f, 0.96f, 0.97f}, cloud));
        }
    }
    return image;
}

// A chain-link fence: diagonal wires, a post at the tile edge, a top rail.
Image PaintFence()
{
    constexpr int kSize = 128;
    Image image(kSize, kSize, {});
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool wire = (x + y) % 16 == 0 || (x - y + kSize) % 16 == 0;
            image.SetArgb(x, y, wire ? kWire : kKeyTexel);
        }
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < 6; ++x)
            image.SetArgb(x, y, kPost);
        if (y < 4)
            for (int x = 6; x < kSize; ++x)
                image.SetArgb(x, y, kPost);
    }
    return image;
}

// Whitewashed panels.
Image PaintWhite()
{
    constexpr int kSize = 64;
    Image image(kSize, kSize, {});
    Lcg lcg(31);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float v = (x % 32 == 0 || y % 32 == 0) ? 0.80f : 0.94f + 0.05f * lcg.Next01();
            image.Set(x, y, {v, v, v});
        }
    return image;
}

// A plum-coloured check: easy to spot where a mesh names a texture the list lacks.
Image PaintPlum()
{
    constexpr int kSize = 64;
    Image image(kSize, kSize, {});
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            image.Set(x, y, (x / 16 + y / 16) % 2 ? Rgb {0.56f, 0.27f, 0.52f} : Rgb {0.42f, 0.18f, 0.40f});
    return image;
}

}  // namespace citygen
