// The picture, its colour helpers and the tileable noise.
#include "image.h"

#include <algorithm>
#include <cmath>

#include "random.h"

namespace citygen {

namespace {

// Packs float colours into 32-bit ARGB pixels and builds the noise that grains them. Colour
// arithmetic on Rgb is unclamped; rounding and clamping happen when Set stores a pixel, so Get
// returns 8-bit steps and not the exact colour written. MakeOctaves seeds several wrapping grids,
// which Fractal blends into one value per pixel.
std::uint32_t Channel(float v)
{
    // A value of 1.2 rounds to 306 and is cut to 255; unclamped, its extra bit would spill into
    // the next channel when Set combines them.
    return std::uint32_t(std::clamp(std::lround(v * 255.0f), 0L, 255L));
}

// The slope is zero at 0 and 1, so the noise shows no crease where grid cells meet.
float Smooth(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

Rgb Mix(Rgb a, Rgb b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Scale(Rgb c, float f)
{
    return {c.r * f, c.g * f, c.b * f};
}

Image::Image(int width, int height, Rgb fill)
    : m_width(width), m_height(height), m_pixels(std::size_t(width) * std::size_t(height))
{
    FillRect(0, 0, width, height, fill);
}

// Alpha is forced to 255, so see-through texels have to go through SetArgb. The coordinates are
// not checked and must lie inside the image.
void Image::Set(int x, int y, Rgb c)
{
    SetArgb(x, y, 0xFF000000u | Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b));
}

Rgb Image::Get(int x, int y) const
{
    const std::uint32_t p = m_pixels[std::size_t(y) * std::size_t(m_width) + std::size_t(x)];
    return {float(p >> 16 & 0xFF) / 255.0f, float(p >> 8 & 0xFF) / 255.0f, float(p & 0xFF) / 255.0f};
}

void Image::FillRect(int x0, int y0, int x1, int y1, Rgb c)
{
    // Clipping lets callers pass rectangles that overhang the image; an empty or reversed one
    // draws nothing.
    for (int y = std::max(y0, 0); y < std::min(y1, m_height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, m_width); ++x)
            Set(x, y, c);
}

TileNoise::TileNoise(std::uint32_t seed, int cells) : m_cells(cells), m_values(std::size_t(cells) * std::size_t(cells))
{
    Lcg lcg(seed);
    for (float& v : m_values)
        v = lcg.Next01();
}

// With 8 cells over 128 pixels, x = 124 gives fx = 7.75: cell 7 blends with cell 8 % 8 = 0, which
// closes the seam. Negative coordinates would break the modulo.
float TileNoise::At(int x, int y, int size) const
{
    const float fx = float(x) * float(m_cells) / float(size);
    const float fy = float(y) * float(m_cells) / float(size);
    const int x0 = int(fx), y0 = int(fy);
    const float tx = Smooth(fx - float(x0)), ty = Smooth(fy - float(y0));
    auto value = [this](int cx, int cy) {
        return m_values[std::size_t(cy % m_cells) * std::size_t(m_cells) + std::size_t(cx % m_cells)];
    };
    const float top = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * tx;
    const float bottom = value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * tx;
    return top + (bottom - top) * ty;
}

std::vector<TileNoise> MakeOctaves(std::uint32_t seed, int firstCells, int count)
{
    std::vector<TileNoise> octaves;
    // Each octave doubles the grid, so 8 cells and a count of 3 give 8, 16 and 32. The seed step
    // keeps the octaves from sharing one random sequence.
    for (int i = 0; i < count; ++i)
        octaves.emplace_back(seed + std::uint32_t(i) * 7919u, firstCells << i);
    return octaves;
}

float Fractal(const std::vector<TileNoise>& octaves, int x, int y, int size)
{
    float sum = 0, weight = 1, total = 0;
    for (const TileNoise& octave : octaves) {
        sum += octave.At(x, y, size) * weight;
        total += weight;
        weight *= 0.5f;
    }
    // Dividing by the weight sum, 1.75 for three octaves, keeps the range of a single octave; an
    // empty list yields 0.
    return total > 0 ? sum / total : 0;
}

}  // namespace citygen
