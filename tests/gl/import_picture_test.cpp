// Cities kestrane-import makes from the sample models, ridden through the real OpenGL
// renderer from the start (view mode 1, no keys held, so the rider stands still), in a
// window made as the program's main window is. The first frame shows only the overlay;
// frames 2, 3 and 6 are the first with the world drawn.
//
// The sample city seen from its start, at 320 x 240: the street runs away in the middle
// with the white dashes, the nearest dash at the bottom centre; brick buildings fill the
// left and right edges from about row 0 to 110; above the street's far end the sky
// (about (200, 216, 231) there) shows between rows 42 and 74; the glass wall's frame is
// x 38..118, y 46..92 on the left, with the left buildings behind its pane. The regions
// below lie inside those areas with a few pixels to spare, and keep clear of the
// overlay's lines (rows 20 to 40).
//
// A picture that fails a check is left in the build tree (test-pictures/import/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "kit/host/city_import.h"
#include "kit/host/files.h"
#include "kit/host/temp_dir.h"
#include "kit/pictures/bmp_fixture.h"
#include "kit/pictures/png_file.h"
#include "kit/ride/ride_session.h"

namespace {

namespace fs = std::filesystem;
using testkit::Area;
using testkit::Picture;
using testkit::Rgb;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
const std::vector<int> kFramesTaken = {2, 3, 6};
// The overlay's second line shows the machine's free memory, which differs between rides.
constexpr int kMemoryLineTop = 20;
constexpr int kMemoryLineBottom = 40;

const fs::path kLeftDirectory = fs::path(KESTRANE_BINARY_DIR) / "test-pictures" / "import";

using ColourClass = std::function<bool(Rgb)>;

// The classes of colour the sample's textures give. The textures are lit and fogged a
// little and filtered, so each class is wide; each still leaves out the others' colours.
// Asphalt: grey with a little blue (channels within 8 of each other, 90 to 140); the
// stripe: (239, 235, 231); brick: red 140..170 over green 62..77 and blue 44..54, where
// mortar (170, 160, 150) and windows (40..60, 52..72, 70..90) are not brick; the sky:
// blue 26 or more above red; the glass pane: (173, 208, 237).
const ColourClass kAsphalt = [](Rgb c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) <= 16 && std::min({c.r, c.g, c.b}) >= 70 &&
           std::max({c.r, c.g, c.b}) <= 160;
};
const ColourClass kStripe = [](Rgb c) { return std::min({c.r, c.g, c.b}) >= 200; };
const ColourClass kBrick = [](Rgb c) { return c.r >= c.g + 30 && c.r >= c.b + 30; };
const ColourClass kSkyBlue = [](Rgb c) { return c.b >= c.r + 12; };
// Pale blue: brighter and bluer than the windows, bluer than brick, mortar or asphalt.
const ColourClass kGlass = [](Rgb c) { return c.b >= c.r + 30 && c.b >= 150; };
// What lies behind the pane (brick, mortar, asphalt), and a pane texel filtered with it.
const ColourClass kNotGlass = [](Rgb c) { return c.b < c.r + 10; };

// The share of the region's 8 x 8 blocks that hold both a pane pixel and a pixel of what
// lies behind. The ride keeps one bit of alpha, so the tool dithers the pane's alpha of
// 128 (64 in the OBJ, whose material's own opacity of 0.5 multiplies the map's): a block
// of it is a mixture. A wall not drawn has no pane pixel, a wall drawn opaque no other,
// and a smooth blend gives colours of neither class.
double DitheredShare(const Picture& picture, Area region)
{
    constexpr int kBlock = 8;
    int blocks = 0, mixed = 0;
    for (int by = region.top; by + kBlock <= region.bottom; by += kBlock)
        for (int bx = region.left; bx + kBlock <= region.right; bx += kBlock) {
            const Area block {bx, by, bx + kBlock, by + kBlock};
            ++blocks;
            mixed += Share(picture, block, kGlass) > 0 && Share(picture, block, kNotGlass) > 0 ? 1 : 0;
        }
    return double(mixed) / double(blocks);
}

void LeavePicture(const std::string& name, const Picture& picture)
{
    WritePng(kLeftDirectory / (name + ".png"), picture);
}

struct Difference {
    double meanChannel = 0;  // mean absolute difference of a channel, 0..255
    double farShare = 0;     // share of pixels with a channel more than kFar apart
    Picture map;             // white where a pixel is far apart
};
constexpr int kFar = 16;

// Over the whole picture less the memory line and `leftOut`.
Difference Compare(const Picture& a, const Picture& b, std::vector<Area> leftOut = {})
{
    Difference d;
    if (a.width != b.width || a.height != b.height || a.argb.size() != b.argb.size())
        return {255, 1, {}};
    leftOut.push_back({0, kMemoryLineTop, a.width, kMemoryLineBottom});
    d.map = a;
    long long sum = 0;
    int compared = 0, far = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x) {
            std::uint32_t& mark = d.map.argb[std::size_t(y) * std::size_t(a.width) + std::size_t(x)];
            mark = 0xFF000000u;
            if (std::any_of(leftOut.begin(), leftOut.end(),
                            [&](Area r) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }))
                continue;
            const Rgb p = a.At(x, y), q = b.At(x, y);
            const int dr = std::abs(p.r - q.r), dg = std::abs(p.g - q.g), db = std::abs(p.b - q.b);
            sum += dr + dg + db;
            ++compared;
            if (std::max({dr, dg, db}) > kFar) {
                ++far;
                mark = 0xFFFFFFFFu;
            }
        }
    d.meanChannel = double(sum) / (3.0 * compared);
    d.farShare = double(far) / compared;
    return d;
}

class ImportPictureTest : public ::testing::Test {
protected:
    void SetUp() override { m_ride.Open(kWidth, kHeight, true); }
    void TearDown() override { m_ride.Close(); }

    // The sample script's model (written with `sampleArgs`, read from `model`) imported
    // into `dir`, ridden from the start; the tool's report is kept in `report`.
    std::map<int, Picture> RideImported(const TempDir& dir, const std::vector<std::string>& sampleArgs,
                                        const std::string& model, std::string* report = nullptr,
                                        const std::vector<std::string>& importArgs = {})
    {
        const cityimport_test::Run written = cityimport_test::WriteSample(dir / "model", sampleArgs, dir.Path());
        EXPECT_EQ(written.status, 0) << written.err;
        std::vector<std::string> args = {(dir / "model" / model).string(), "-o", (dir / "ride").string()};
        args.insert(args.end(), importArgs.begin(), importArgs.end());
        const cityimport_test::Run imported = cityimport_test::Import(args, dir.Path());
        EXPECT_EQ(imported.status, 0) << imported.out << imported.err;
        if (report)
            *report = imported.out;
        if (written.status != 0 || imported.status != 0)
            return {};
        std::map<int, Picture> taken = m_ride.Ride({"import", 1, {}, kFramesTaken}, dir / "ride");
        EXPECT_EQ(taken.size(), kFramesTaken.size()) << "the ride ended before its last picture";
        for (const auto& [frame, picture] : taken) {
            EXPECT_EQ(picture.width, kWidth);
            EXPECT_EQ(picture.height, kHeight);
        }
        return taken;
    }

    ridetest::RideSession m_ride;
};

struct SampleFormat {
    const char* name;
    const char* format;
    const char* model;
};

void PrintTo(const SampleFormat& format, std::ostream* out)
{
    *out << format.name;
}

const SampleFormat kFormats[] = {
    {"glTF", "gltf", "city.gltf"},
    {"GLB", "glb", "city.glb"},
    {"OBJ", "obj", "city.obj"},
};

// A colour class that most of a region must have.
struct RegionCheck {
    const char* what;
    Area region;
    const ColourClass* inClass;
    double leastShare;
};

// Measured on the three formats alike (frames 2 to 6 the same): asphalt 0.63 and stripe
// 0.29 of the street region, brick 0.55 and 0.57 of the sides (the rest is windows and
// mortar), the sky region wholly sky-blue (blue at least 26 over red). The bounds are
// about two thirds of the asphalt's and the brick's share and a third of the stripe's, so
// a picture a few pixels off still passes. A face with another texture fails by far: with
// each material on the next one's faces these regions hold 0 asphalt, 0 stripe and under
// 0.06 brick, without the sky none of the sky region is blue; the ground's texture upside
// down puts a gap of the dashes at the bottom (0.06 stripe).
const RegionCheck kSampleChecks[] = {
    {"the street at the bottom centre is asphalt", {130, 190, 190, 236}, &kAsphalt, 0.40},
    {"the street at the bottom centre has the white stripe", {130, 190, 190, 236}, &kStripe, 0.10},
    {"the left side at mid height is brick", {0, 50, 34, 100}, &kBrick, 0.35},
    {"the right side at mid height is brick", {286, 50, 320, 100}, &kBrick, 0.35},
    {"the sky above the street's end is blue", {130, 44, 190, 72}, &kSkyBlue, 0.95},
};
// Inside the glass wall's frame.
constexpr Area kGlassPane {44, 52, 112, 88};
// Every one of its 32 blocks is dithered in all three formats; a few may lose it to a
// pixel that moves.
constexpr double kLeastDitheredShare = 0.9;

class ImportedSamplePictureTest : public ImportPictureTest, public ::testing::WithParamInterface<SampleFormat> { };

TEST_P(ImportedSamplePictureTest, FromTheStartEachTextureIsOnItsFaces)
{
    TempDir dir;
    const std::map<int, Picture> taken = RideImported(dir, {"--format", GetParam().format}, GetParam().model);
    for (const auto& [frame, picture] : taken) {
        const std::string name = "sample-" + std::string(GetParam().name) + "-" + std::to_string(frame);
        SCOPED_TRACE(name);
        bool failed = false;
        for (const RegionCheck& check : kSampleChecks) {
            const double share = Share(picture, check.region, *check.inClass);
            EXPECT_GE(share, check.leastShare) << check.what;
            failed |= share < check.leastShare;
        }
        const double dithered = DitheredShare(picture, kGlassPane);
        EXPECT_GE(dithered, kLeastDitheredShare) << "the glass pane is dithered over the buildings behind it";
        failed |= dithered < kLeastDitheredShare;
        if (failed)
            LeavePicture(name, picture);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ImportedSamplePictureTest, ::testing::ValuesIn(kFormats),
                         [](const ::testing::TestParamInfo<SampleFormat>& format) { return format.param.name; });

// The same geometry and textures read from each format give the same picture. The OBJ's
// glass wall is left out of the comparison (with 4 pixels round its frame): its material
// halves the wall's alpha, as the format says, so the dither there is sparser.
//
// Measured: outside the wall the glTF, GLB and OBJ pictures are pixel-equal (the glTF and
// GLB ones wholly). Bounds: a mean channel difference of 0.5 and 0.2 % of the pixels
// further apart than 16; a texture flipped or shifted in one format moves the stripe, the
// bricks and the windows, and breaks both.
constexpr Area kGlassWall {34, 42, 122, 96};
constexpr double kMostFormatMean = 0.5;
constexpr double kMostFormatFarShare = 0.002;

TEST_F(ImportPictureTest, GltfGlbAndObjSamplesLookAlike)
{
    std::map<std::string, std::map<int, Picture>> pictures;
    for (const SampleFormat& format : kFormats) {
        TempDir dir;
        pictures[format.name] = RideImported(dir, {"--format", format.format}, format.model);
        ASSERT_EQ(pictures[format.name].size(), kFramesTaken.size()) << format.name;
    }
    for (const char* other : {"GLB", "OBJ"})
        for (const int frame : kFramesTaken) {
            const Picture& gltf = pictures["glTF"][frame];
            const Picture& picture = pictures[other][frame];
            const std::string name = "formats-" + std::string(other) + "-" + std::to_string(frame);
            SCOPED_TRACE(name);
            const Difference d = Compare(gltf, picture, {kGlassWall});
            EXPECT_LE(d.meanChannel, kMostFormatMean);
            EXPECT_LE(d.farShare, kMostFormatFarShare);
            if (d.meanChannel > kMostFormatMean || d.farShare > kMostFormatFarShare) {
                LeavePicture("formats-glTF-" + std::to_string(frame), gltf);
                LeavePicture(name, picture);
                LeavePicture(name + "-apart", d.map);
            }
        }
}

// The terrain of 300 x 300 vertices is over the ride's limit and comes out in tiles, whole;
// with a budget of 120,000 triangles it comes out simplified to it (about 60,000 vertices,
// one mesh). The one of 180 x 180 fits as it is. All are the same hills under the same
// texture, so from the start they look alike.
//
// Measured: a mean channel difference of 0.04 and 0.01 % of the pixels further apart than
// 16 (a few at the skyline). Bounds: 1.0 and 1 %. Simplified to 2,400 vertices the picture
// still lies within them (0.69 and 0.08 %) and looks the same; simplified to 1,200 (the
// skyline flattened, the shading lost) it is 5.1 and 8.5 %, with u and v swapped by the
// simplification 5.9 and 9.8 %, and the 180 x 180 terrain made flat is 5.5 and 8.4 % away.
constexpr double kMostTerrainMean = 1.0;
constexpr double kMostTerrainFarShare = 0.01;

// What makes either picture a terrain under a sky, so that two pictures alike in missing
// it cannot pass: the lower part is the textured ground (grey, 90 to 132 in every channel
// as measured), the sky above the skyline (about row 75) is blue.
const RegionCheck kTerrainChecks[] = {
    {"the lower part is textured ground", {0, 90, 320, 240}, &kAsphalt, 0.9},
    {"the sky above the skyline is blue", {0, 44, 320, 70}, &kSkyBlue, 0.95},
};

TEST_F(ImportPictureTest, DenseTerrainInTilesOrSimplifiedLooksAsTheOneThatFits)
{
    TempDir tiledDir, overDir, underDir;
    std::string tiledReport, overReport, underReport;
    const std::map<int, Picture> tiled = RideImported(tiledDir, {"--dense", "300"}, "city.gltf", &tiledReport);
    const std::map<int, Picture> simplified =
        RideImported(overDir, {"--dense", "300"}, "city.gltf", &overReport, {"--max-triangles", "120000"});
    const std::map<int, Picture> whole = RideImported(underDir, {"--dense", "180"}, "city.gltf", &underReport);
    ASSERT_EQ(tiled.size(), kFramesTaken.size());
    ASSERT_EQ(simplified.size(), kFramesTaken.size());
    ASSERT_EQ(whole.size(), kFramesTaken.size());
    EXPECT_NE(tiledReport.find("the city in 2 tiles"), std::string::npos) << tiledReport;
    EXPECT_EQ(tiledReport.find("simplified"), std::string::npos) << tiledReport;
    EXPECT_NE(overReport.find("simplified to"), std::string::npos) << overReport;
    EXPECT_EQ(underReport.find("simplified"), std::string::npos) << underReport;

    for (const auto& [kind, over] : {std::pair {"tiles", &tiled}, std::pair {"simplified", &simplified}}) {
        for (const int frame : kFramesTaken) {
            const Picture& a = whole.at(frame);
            const Picture& b = over->at(frame);
            const std::string suffix = std::string("-") + kind + "-" + std::to_string(frame);
            SCOPED_TRACE(std::string(kind) + " frame " + std::to_string(frame));
            bool failed = false;
            for (const auto& [name, picture] : {std::pair {"terrain-180", &a}, std::pair {"terrain-300", &b}})
                for (const RegionCheck& check : kTerrainChecks) {
                    const double share = Share(*picture, check.region, *check.inClass);
                    EXPECT_GE(share, check.leastShare) << name << ": " << check.what;
                    failed |= share < check.leastShare;
                }
            const Difference d = Compare(a, b);
            EXPECT_LE(d.meanChannel, kMostTerrainMean);
            EXPECT_LE(d.farShare, kMostTerrainFarShare);
            if (failed || d.meanChannel > kMostTerrainMean || d.farShare > kMostTerrainFarShare) {
                LeavePicture("terrain-180" + suffix, a);
                LeavePicture("terrain-300" + suffix, b);
                LeavePicture("terrain-apart" + suffix, d.map);
            }
        }
    }
}

// Models a rider would start inside of, or leave in a second, ridden from the start:
// each a red box without texture or ground, written as an OBJ by the test. The tool
// shows them from in front, standing still, over a ground plane.
struct SmallModel {
    const char* name;
    float size, height;  // metres
    double leastShare;   // of the picture's pixels the model's red covers
};

// A box in OBJ, its faces outward (y up, right-handed), of the material "red".
std::string RedBoxObj(float size, float height)
{
    const float h = size / 2;
    std::string obj = "mtllib red.mtl\nusemtl red\n";
    for (const float y : {0.0f, height})
        for (const auto& [x, z] : {std::pair {-h, -h}, std::pair {h, -h}, std::pair {h, h}, std::pair {-h, h}})
            obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + "\n";
    return obj + "f 1 2 3 4\nf 5 8 7 6\nf 1 5 6 2\nf 2 6 7 3\nf 3 7 8 4\nf 4 8 5 1\n";
}

const ColourClass kRed = [](Rgb c) { return c.r >= c.g + 60 && c.r >= c.b + 60; };

// Measured at 320 x 240, in the first frame the world is drawn in and in frame 30 alike
// (the rider stands still): the building (20 m wide, 8 m high) covers 0.32 of the
// picture, the 1 m box 0.0063 (about 480 pixels), with the ground plane and the sky
// around them (a quarter of the picture sky) and some 480 colours. The bounds are about
// two thirds and a half of those. Started as before, in the middle of the model, the
// building's picture was its inside, and at 10 m/s the box was gone within the second.
const SmallModel kSmallModels[] = {
    {"building", 20, 8, 0.2},
    {"one_metre_box", 1, 1, 0.003},
};

TEST_F(ImportPictureTest, ABuildingAndAOneMetreBoxAreOnScreenFromTheFirstFrame)
{
    for (const SmallModel& model : kSmallModels) {
        SCOPED_TRACE(model.name);
        TempDir dir;
        fs::create_directories(dir / "model");
        testkit::WriteText(dir / "model" / "red.mtl", "newmtl red\nKd 0.9 0.1 0.1\n");
        testkit::WriteText(dir / "model" / "box.obj", RedBoxObj(model.size, model.height));
        const cityimport_test::Run imported =
            cityimport_test::Import({(dir / "model" / "box.obj").string(), "-o", (dir / "ride").string()}, dir.Path());
        ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
        const std::map<int, Picture> taken = m_ride.Ride({"import-small", 1, {}, {2, 30}}, dir / "ride");
        ASSERT_EQ(taken.size(), 2u);
        for (const auto& [frame, picture] : taken) {
            const std::string name = std::string(model.name) + "-" + std::to_string(frame);
            SCOPED_TRACE(name);
            const Area whole {0, 0, picture.width, picture.height};
            const double share = Share(picture, whole, kRed);
            std::set<std::uint32_t> colours;
            for (int y = 0; y < picture.height; ++y)
                for (int x = 0; x < picture.width; ++x) {
                    const Rgb c = picture.At(x, y);
                    colours.insert(std::uint32_t(c.r) << 16 | std::uint32_t(c.g) << 8 | c.b);
                }
            const double sky = Share(picture, whole, kSkyBlue);
            EXPECT_GE(share, model.leastShare) << "the model on screen";
            EXPECT_GE(colours.size(), 20u) << "not one flat colour";
            EXPECT_LT(sky, 0.9) << "not only sky: the ground plane under it";
            if (share < model.leastShare || colours.size() < 20 || sky >= 0.9)
                LeavePicture(name, picture);
        }
    }
}

// The building's front and its top are one untextured material: drawn with shades of
// their own, they differ in brightness. Measured: red 223 on the front, 200 on the top;
// with the material's colour as it was on both, the ride's lights clip both to 255.
TEST_F(ImportPictureTest, UntexturedFacesOfDifferentOrientationDifferInBrightness)
{
    TempDir dir;
    fs::create_directories(dir / "model");
    testkit::WriteText(dir / "model" / "red.mtl", "newmtl red\nKd 0.9 0.1 0.1\n");
    testkit::WriteText(dir / "model" / "box.obj", RedBoxObj(20, 8));
    const cityimport_test::Run imported =
        cityimport_test::Import({(dir / "model" / "box.obj").string(), "-o", (dir / "ride").string()}, dir.Path());
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    const std::map<int, Picture> taken = m_ride.Ride({"import-shaded", 1, {}, {2}}, dir / "ride");
    ASSERT_EQ(taken.size(), 1u);
    const Picture& picture = taken.at(2);
    // The red pixels by their red channel: two groups at least 16 apart, each of many pixels.
    std::map<int, int> byRed;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (const Rgb c = picture.At(x, y); kRed(c))
                ++byRed[c.r];
    int darkest = 256, brightest = -1;
    for (const auto& [red, count] : byRed)
        if (count >= 200) {
            darkest = std::min(darkest, red);
            brightest = std::max(brightest, red);
        }
    EXPECT_GE(brightest - darkest, 16) << "the top and the front in two shades";
    if (brightest - darkest < 16)
        LeavePicture("shaded", picture);
}

// A material with only a glow texture (OBJ's map_Ke; its colour black, as exporters
// write such materials) is drawn with the glow: the building's faces in the texture's
// green. Measured: 0.32 of the picture green, as the red building covers; with the
// material left to its black colour, none.
TEST_F(ImportPictureTest, AnEmissiveOnlyTextureIsDrawn)
{
    TempDir dir;
    fs::create_directories(dir / "model");
    testkit::WriteText(dir / "model" / "red.mtl", "newmtl red\nKd 0 0 0\nmap_Ke glow.bmp\n");
    testkit::WriteBytes(dir / "model" / "glow.bmp", bmp_fixture::TrueColour(2, 2, 24, std::vector(4, 0xFF30C040u)));
    std::string obj = RedBoxObj(20, 8);
    obj.insert(obj.find("f "), "vt 0 0\n");
    testkit::WriteText(dir / "model" / "box.obj", obj);
    const cityimport_test::Run imported =
        cityimport_test::Import({(dir / "model" / "box.obj").string(), "-o", (dir / "ride").string()}, dir.Path());
    ASSERT_EQ(imported.status, 0) << imported.out << imported.err;
    const std::map<int, Picture> taken = m_ride.Ride({"import-glow", 1, {}, {2}}, dir / "ride");
    ASSERT_EQ(taken.size(), 1u);
    const Picture& picture = taken.at(2);
    const double green =
        Share(picture, {0, 0, picture.width, picture.height}, [](Rgb c) { return c.g >= c.r + 60 && c.g >= c.b + 40; });
    EXPECT_GE(green, 0.2);
    if (green < 0.2)
        LeavePicture("glow", picture);
}

}  // namespace
