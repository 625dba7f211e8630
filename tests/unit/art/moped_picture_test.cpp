// The moped picture, which the main window shows on its grey and the desktop icon cuts
// out of it: its size, a ground of that grey all round, and a few colours never blended.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "art/moped_picture.h"

namespace {

std::uint32_t Colour(const picture::Rgb& c)
{
    return std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b;
}

TEST(MopedPicture, AMopedOnTheWindowsGreyInAFewUnblendedColours)
{
    const picture::Picture moped = art::MopedPicture();
    ASSERT_EQ(moped.width, 38);
    ASSERT_EQ(moped.height, 36);
    ASSERT_EQ(moped.rgba.size(), 38u * 36u * 4u);

    std::set<std::uint32_t> colours;
    std::size_t drawn = 0;
    for (int y = 0; y < moped.height; ++y) {
        for (int x = 0; x < moped.width; ++x) {
            const std::uint8_t* p = &moped.rgba[(std::size_t(y) * 38 + std::size_t(x)) * 4];
            ASSERT_EQ(p[3], 255) << "opaque at " << x << "," << y;
            const std::uint32_t colour = Colour({p[0], p[1], p[2]});
            colours.insert(colour);
            const bool edge = x == 0 || y == 0 || x == moped.width - 1 || y == moped.height - 1;
            if (edge) {
                EXPECT_EQ(colour, Colour(art::kMopedGround)) << "the ground all round, at " << x << "," << y;
            }
            drawn += colour != Colour(art::kMopedGround);
        }
    }
    // The ground, the tyres, the red body and the metal.
    EXPECT_EQ(colours, (std::set<std::uint32_t> {0x7F7F7F, 0x1E1E1E, 0xC8281E, 0xD2D2D2}));
    EXPECT_GT(drawn, 300u) << "the moped fills much of the picture";
}

}  // namespace
