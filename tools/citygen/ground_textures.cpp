// Ground and roofs: asphalt with lane markings, the crossing with zebra bands, pavement
// slabs, grass and two roof coverings. All tile seamlessly in both directions.
#include "random.h"
#include "texture_set.h"

namespace citygen {

namespace {

constexpr int kSize = 128;
constexpr Rgb kPaint = {0.88f, 0.88f, 0.84f};

// Low contrast on purpose: the ride samples these without mip levels, so strong
// grain would shimmer in the distance.
Image Speckled(std::uint32_t seed, Rgb base, float grain, float speckle)
{
    Image image(kSize, kSize, base);
    const auto octaves = MakeOctaves(seed, 8, 4);
    Lcg lcg(seed * 31u + 1u);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const float n = Fractal(octaves, x, y, kSize) - 0.5f;
            image.Set(x, y, Scale(base, 1.0f + grain * 2.0f * n + speckle * (lcg.Next01() - 0.5f)));
        }
    return image;
}

void Paint(Image& image, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            image.Set(x, y, Mix(image.Get(x, y), kPaint, 0.85f));
}

}  // namespace

// u runs across the road (three lanes), v along it; one tile is as long as the road is wide.
Image PaintRoad()
{
    Image image = Speckled(11, {0.25f, 0.25f, 0.26f}, 0.08f, 0.06f);
    Paint(image, 4, 0, 7, kSize);
    Paint(image, kSize - 7, 0, kSize - 4, kSize);
    Paint(image, 42, 0, 44, kSize / 2);
    Paint(image, 84, 0, 86, kSize / 2);
    return image;
}

// The square where two roads meet: a zebra band along each side, clear of the corners.
Image PaintCrossing()
{
    Image image = Speckled(12, {0.25f, 0.25f, 0.26f}, 0.08f, 0.06f);
    constexpr int kBandStart = 10, kBandEnd = 24, kCorner = 26;
    for (int s = kCorner; s < kSize - kCorner; s += 10) {
        Paint(image, s, kBandStart, s + 5, kBandEnd);
        Paint(image, s, kSize - kBandEnd, s + 5, kSize - kBandStart);
        Paint(image, kBandStart, s, kBandEnd, s + 5);
        Paint(image, kSize - kBandEnd, s, kSize - kBandStart, s + 5);
    }
    return image;
}

// Four by four slabs with darker joints.
Image PaintPavement()
{
    Image image = Speckled(13, {0.62f, 0.61f, 0.58f}, 0.06f, 0.05f);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (x % 32 == 0 || y % 32 == 0)
                image.Set(x, y, Scale(image.Get(x, y), 0.75f));
    return image;
}

Image PaintGrass()
{
    return Speckled(14, {0.26f, 0.45f, 0.18f}, 0.20f, 0.12f);
}

Image PaintRoof(bool gravel)
{
    if (gravel)
        return Speckled(15, {0.48f, 0.46f, 0.42f}, 0.10f, 0.25f);
    Image image = Speckled(16, {0.20f, 0.20f, 0.21f}, 0.12f, 0.05f);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; x += 32)
            image.Set(x, y, {0.30f, 0.30f, 0.30f});         // seams of the roofing sheets
    image.FillRect(70, 40, 86, 56, {0.55f, 0.55f, 0.56f});  // a vent box
    image.FillRect(72, 42, 84, 54, {0.40f, 0.40f, 0.42f});
    return image;
}

}  // namespace citygen
