// A small ARGB picture that the texture painters draw into and the BMP writer stores,
// with a tileable value noise for the grain of stone, asphalt and clouds.
#pragma once

#include <cstdint>
#include <vector>

namespace citygen {

struct Rgb {
    float r = 0, g = 0, b = 0;
};

Rgb Mix(Rgb a, Rgb b, float t);
Rgb Scale(Rgb c, float f);

class Image {
public:
    Image(int width, int height, Rgb fill);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Top row first, alpha in the top byte.
    const std::vector<std::uint32_t>& Pixels() const { return m_pixels; }

    void Set(int x, int y, Rgb c);
    void SetArgb(int x, int y, std::uint32_t argb)
    {
        m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)] = argb;
    }
    Rgb Get(int x, int y) const;
    void FillRect(int x0, int y0, int x1, int y1, Rgb c);  // [x0, x1) × [y0, y1)

private:
    int m_width;
    int m_height;
    std::vector<std::uint32_t> m_pixels;
};

// Value noise in [0, 1) on a grid of `cells` × `cells` that wraps, so a texture made from
// it tiles without seams; sampled at pixel (x, y) of a `size`-wide square.
class TileNoise {
public:
    TileNoise(std::uint32_t seed, int cells);
    float At(int x, int y, int size) const;

private:
    int m_cells;
    std::vector<float> m_values;
};

// Several octaves of TileNoise, weighted 1, 1/2, 1/4, ... and normalised to [0, 1).
float Fractal(const std::vector<TileNoise>& octaves, int x, int y, int size);
std::vector<TileNoise> MakeOctaves(std::uint32_t seed, int firstCells, int count);

}  // namespace citygen
