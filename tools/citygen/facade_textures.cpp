// Facades: one tile is four floors of four windows (16 × 16 units of wall), in brick,
// concrete, glass and plaster. A few windows are lit so the walls do not look printed.
#include <cmath>

#include "random.h"
#include "texture_set.h"

namespace citygen {

namespace {

constexpr int kSize = 128;
constexpr int kCell = kSize / 4;  // one window bay, one floor

struct FacadeStyle {
    Rgb wall;
    Rgb frame;
    int windowLeft, windowTop, windowRight, windowBottom;  // inside a cell
    float grain;
};

constexpr FacadeStyle kStyles[] = {
    {{0.55f, 0.27f, 0.20f}, {0.85f, 0.82f, 0.76f}, 8, 7, 24, 24, 0.10f},  // brick
    {{0.66f, 0.64f, 0.59f}, {0.40f, 0.40f, 0.40f}, 2, 9, 30, 22, 0.07f},  // concrete, window bands
    {{0.30f, 0.36f, 0.40f}, {0.55f, 0.60f, 0.63f}, 1, 3, 31, 29, 0.03f},  // glass curtain wall
    {{0.86f, 0.80f, 0.64f}, {0.95f, 0.94f, 0.90f}, 9, 6, 23, 25, 0.06f},  // plaster
};

void PaintWall(Image& image, const FacadeStyle& style, int family, Lcg& lcg)
{
    const auto octaves = MakeOctaves(101u + std::uint32_t(family), 8, 3);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float n = Fractal(octaves, x, y, kSize) - 0.5f;
            Rgb c = Scale(style.wall, 1.0f + style.grain * 2.0f * n + style.grain * (lcg.Next01() - 0.5f));
            // Brick courses: mortar every 4 rows, head joints staggered per course.
            if (family == 0 && (y % 4 == 3 || (x + (y / 4 % 2) * 4) % 8 == 0))
                c = Mix(c, {0.70f, 0.68f, 0.63f}, 0.7f);
            image.Set(x, y, c);
        }
}

// Dark glass that catches more sky towards the top; now and then a warm lit room.
void PaintWindow(Image& image, const FacadeStyle& style, int cellX, int cellY, Lcg& lcg)
{
    const int x0 = cellX * kCell + style.windowLeft, x1 = cellX * kCell + style.windowRight;
    const int y0 = cellY * kCell + style.windowTop, y1 = cellY * kCell + style.windowBottom;
    image.FillRect(x0 - 1, y0 - 1, x1 + 1, y1 + 1, style.frame);
    const bool lit = lcg.Chance(0.12f);
    const Rgb top = lit ? Rgb {0.95f, 0.85f, 0.55f} : Rgb {0.50f, 0.62f, 0.75f};
    const Rgb bottom = lit ? Rgb {0.80f, 0.62f, 0.35f} : Rgb {0.12f, 0.16f, 0.22f};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float t = float(y - y0) / float(y1 - y0);
            image.Set(x, y, Scale(Mix(top, bottom, t), 0.95f + 0.1f * lcg.Next01()));
        }
    const int mid = (x0 + x1) / 2;
    image.FillRect(mid, y0, mid + 1, y1, style.frame);  // mullion
}

}  // namespace

Image PaintFacade(int family, float shade)
{
    const FacadeStyle& style = kStyles[family];
    Lcg lcg(7000u + std::uint32_t(family));
    Image image(kSize, kSize, style.wall);
    PaintWall(image, style, family, lcg);
    for (int cellY = 0; cellY < 4; ++cellY)
        for (int cellX = 0; cellX < 4; ++cellX)
            PaintWindow(image, style, cellX, cellY, lcg);
    // Floor slabs of the curtain wall and sills of the others, on every floor.
    for (int cellY = 0; cellY < 4; ++cellY) {
        const int y = cellY * kCell + (family == 2 ? 0 : style.windowBottom);
        image.FillRect(0, y, kSize, y + (family == 2 ? 3 : 2), Scale(style.frame, 0.9f));
    }
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            image.Set(x, y, Scale(image.Get(x, y), shade));
    return image;
}

}  // namespace citygen
