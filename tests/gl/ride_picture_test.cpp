// The ride's picture through the real OpenGL renderer: the shipped city along a fixed key
// script (up the start street, then a turn) in view mode 1, and a few frames from the eye
// line and from above, compared pixel for pixel with pictures taken from the tree before
// any work on the frame rate. Whatever makes a frame cheaper has to leave these equal.
//
// Each series is taken twice: in a window with the pixels of the device's back buffer,
// which the renderer draws into itself, and in a plain window (a deeper depth buffer, no
// alpha), where it draws offscreen and copies the picture in at present. The copied
// picture must be pixel-equal. The one drawn into the window may move a few pixels: Mesa
// keeps a window's rows top first and a framebuffer object's bottom first, so its
// rasteriser sees every vertex mirrored, and the rounding of the mirrored positions puts
// pixels that lie on an edge (or on the border of two texels or mip levels) on its other
// side. Such a pixel takes a colour that one of its neighbours has in the reference; on
// the references about 0.03 to 0.3 % of the pixels move, each within 17 of a neighbour's
// colour. A picture flipped, shifted, missing something or shaded otherwise breaks both
// bounds below.
//
// The first frame is left out: it shows only the overlay, the world is not drawn yet.
// The pictures are 320 x 240 so that the references stay small; the ride draws the same
// scene at any size. A picture that differs is left in the build tree
// (test-pictures/ride/) beside a map of the pixels that moved. KESTRANE_WRITE_RIDE_PICTURES=1
// writes the references anew (only ever from a tree whose picture is known to be right).
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kit/pictures/png_file.h"
#include "kit/ride/ride_session.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// The overlay's second line shows the machine's free memory: its place is left out.
constexpr int kMemoryLineTop = 20;
constexpr int kMemoryLineBottom = 40;
// The bounds on the picture drawn into the window (see above).
constexpr double kMostMovedShare = 0.005;
constexpr int kMostNeighbourDistance = 24;

const std::filesystem::path kReferenceDirectory =
    std::filesystem::path(KESTRANE_SOURCE_DIR) / "tests" / "fixtures" / "ride_pictures";
const std::filesystem::path kLeftDirectory = std::filesystem::path(KESTRANE_BINARY_DIR) / "test-pictures" / "ride";

using ridetest::RideScript;
using testkit::Picture;

std::optional<Picture> ReadPng(const std::filesystem::path& path)
{
    int width = 0, height = 0, channels = 0;
    stbi_uc* rgba = stbi_load(path.c_str(), &width, &height, &channels, 4);
    if (!rgba)
        return std::nullopt;
    Picture picture {width, height, {}};
    picture.argb.resize(std::size_t(width) * std::size_t(height));
    for (std::size_t i = 0; i < picture.argb.size(); ++i) {
        const stbi_uc* p = rgba + 4 * i;
        picture.argb[i] = 0xFF000000u | std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    stbi_image_free(rgba);
    return picture;
}

struct WindowKind {
    const char* name;
    bool deviceBackBuffer;  // made as the program's main window is, and drawn into
};

// By its name: the test lists then read the same from one build to the next.
void PrintTo(const WindowKind& kind, std::ostream* out)
{
    *out << kind.name;
}

// How far the colour of a moved pixel is from the nearest colour the reference has within
// one pixel of it (its own included), in the channel that differs most.
int NeighbourDistance(const Picture& expected, int x, int y, std::uint32_t colour)
{
    int nearest = 255;
    for (int ny = std::max(0, y - 1); ny <= std::min(expected.height - 1, y + 1); ++ny)
        for (int nx = std::max(0, x - 1); nx <= std::min(expected.width - 1, x + 1); ++nx) {
            const std::uint32_t other = expected.argb[std::size_t(ny) * std::size_t(expected.width) + std::size_t(nx)];
            int distance = 0;
            for (int shift : {0, 8, 16})
                distance = std::max(distance, std::abs(int((colour >> shift) & 0xFF) - int((other >> shift) & 0xFF)));
            nearest = std::min(nearest, distance);
        }
    return nearest;
}

class RidePictureTest : public ::testing::TestWithParam<WindowKind> {
protected:
    void SetUp() override { m_ride.Open(kWidth, kHeight, GetParam().deviceBackBuffer); }
    void TearDown() override { m_ride.Close(); }

    // Pixel-equal, or the picture and a map of its moved pixels (white) are left for a person.
    void ExpectAsReference(const std::string& name, const Picture& picture)
    {
        const std::filesystem::path reference = kReferenceDirectory / (name + ".png");
        if (const char* write = std::getenv("KESTRANE_WRITE_RIDE_PICTURES"); write && std::string(write) == "1") {
            ASSERT_TRUE(WritePng(reference, picture));
            return;
        }
        const std::optional<Picture> expected = ReadPng(reference);
        ASSERT_TRUE(expected) << "no reference picture " << reference;
        ASSERT_EQ(picture.width, expected->width);
        ASSERT_EQ(picture.height, expected->height);
        Picture moved = picture;
        std::size_t differing = 0;
        int farthest = 0;
        int firstX = -1, firstY = -1;
        for (std::size_t i = 0; i < picture.argb.size(); ++i) {
            const int x = int(i % std::size_t(picture.width));
            const int y = int(i / std::size_t(picture.width));
            const bool compared = y < kMemoryLineTop || y >= kMemoryLineBottom;
            const bool same = !compared || picture.argb[i] == expected->argb[i];
            moved.argb[i] = same ? 0xFF000000u : 0xFFFFFFFFu;
            if (same)
                continue;
            farthest = std::max(farthest, NeighbourDistance(*expected, x, y, picture.argb[i]));
            if (differing++ == 0) {
                firstX = x;
                firstY = y;
            }
        }
        const std::size_t compared =
            picture.argb.size() - std::size_t(kMemoryLineBottom - kMemoryLineTop) * std::size_t(picture.width);
        const bool withinBounds = GetParam().deviceBackBuffer &&
                                  double(differing) <= kMostMovedShare * double(compared) &&
                                  farthest <= kMostNeighbourDistance;
        if (differing == 0 || withinBounds)
            return;
        const std::string left = name + "-" + GetParam().name;
        WritePng(kLeftDirectory / (left + ".png"), picture);
        WritePng(kLeftDirectory / (left + "-moved.png"), moved);
        ADD_FAILURE() << name << ": " << differing << " of " << compared
                      << " pixels differ from the reference, the first at (" << firstX << ", " << firstY
                      << "), the farthest " << farthest
                      << " from a neighbour's colour; the picture and its moved pixels are in " << kLeftDirectory;
    }

    void CheckSeries(const RideScript& script)
    {
        // The shipped city, as the build lays it out.
        const std::map<int, Picture> taken = m_ride.Ride(script, KESTRANE_BINARY_DIR);
        ASSERT_EQ(taken.size(), script.framesTaken.size()) << "the ride ended before its last picture";
        for (const auto& [frame, picture] : taken) {
            ASSERT_EQ(picture.width, kWidth);
            ASSERT_EQ(picture.height, kHeight);
            ExpectAsReference(std::string(script.name) + "-" + std::to_string(frame), picture);
        }
    }

    ridetest::RideSession m_ride;
};

// Up the start street gathering speed, looking about, then a turn to the left.
TEST_P(RidePictureTest, ViewModeOneAlongTheStartStreetAndATurnIsAsBefore)
{
    CheckSeries({"mode1",
                 1,
                 {{0, {DIK_UP}}, {40, {}}, {90, {DIK_PRIOR}}, {100, {DIK_NEXT}}, {120, {DIK_F}}, {135, {}}},
                 {30, 60, 90, 110, 125, 140, 170}});
}

// The eye line sees the farthest; from above the picture is mostly ground and roofs.
TEST_P(RidePictureTest, EyeLineAndViewFromAboveAreAsBefore)
{
    CheckSeries({"mode0", 0, {{0, {DIK_UP}}, {30, {DIK_H}}, {50, {}}}, {20, 60}});
    CheckSeries({"mode3", 3, {{0, {DIK_UP}}, {30, {}}}, {40}});
}

INSTANTIATE_TEST_SUITE_P(Windows, RidePictureTest,
                         ::testing::Values(WindowKind {"DrawnInto", true}, WindowKind {"CopiedInto", false}),
                         [](const ::testing::TestParamInfo<WindowKind>& kind) { return kind.param.name; });

}  // namespace
