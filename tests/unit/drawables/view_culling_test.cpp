// What the drawables leave out of a frame: a mesh's faces grouped in clusters on the ground
// with their bounds, a cluster outside the view's sides, and a cluster behind occluders in
// the coarse depth buffer. Leaving out must never change the picture, so the cases look for
// a box called hidden or outside that still shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "drawables/view_culling.h"
#include "platform/gfx/device/d3d_constants.h"
#include "platform/gfx/math/d3dx_math.h"
#include "platform/gfx/xfile/x_mesh.h"

namespace {

using culling::Box;
using culling::ClipTransform;
using culling::OcclusionTiles;
using culling::ViewVolume;

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 192;

// The eye at the origin looking along +z, a quarter turn of view, near 1, far 10,000.
ClipTransform EyeAtOrigin()
{
    return ClipTransform::Of(gfx::math::MatrixPerspectiveFovLH(1.5707964f, 1.0f, 1.0f, 10000.0f));
}

Box MakeBox(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return {{x0, y0, z0}, {x1, y1, z1}};
}

// A square facing the eye at depth z, half-side h, centred on (cx, cy).
std::array<D3DVECTOR, 4> Facing(float cx, float cy, float z, float h)
{
    return {{{cx - h, cy - h, z}, {cx - h, cy + h, z}, {cx + h, cy + h, z}, {cx + h, cy - h, z}}};
}

TEST(ViewVolumeTest, LeavesOutOnlyBoxesWhollyBeyondOneSide)
{
    const ClipTransform t = EyeAtOrigin();
    const ViewVolume volume(t);
    struct Case {
        const char* what;
        Box box;
        bool mayShow;
    };
    // At depth z the view reaches x and y from -z to z.
    const Case cases[] = {
        {"ahead", MakeBox(-1, -1, 10, 1, 1, 12), true},
        {"wholly left", MakeBox(-30, -1, 10, -20, 1, 12), false},
        {"wholly right", MakeBox(20, -1, 10, 30, 1, 12), false},
        {"wholly above", MakeBox(-1, 20, 10, 1, 30, 12), false},
        {"wholly below", MakeBox(-1, -30, 10, 1, -20, 12), false},
        {"behind the eye", MakeBox(-1, -1, -12, 1, 1, -10), false},
        {"across the left side", MakeBox(-30, -1, 10, -9, 1, 12), true},
        {"around the eye", MakeBox(-1, -1, -1, 1, 1, 1), true},
        // Beyond the left side at its near corner, inside it at its far one: not wholly out.
        {"left at the near end only", MakeBox(-11, -1, 10, -10.5f, 1, 12), true},
        {"touching the right side", MakeBox(10, -1, 10, 12, 1, 12), true},
        {"a hair beyond the right side", MakeBox(10.01f, -1, 10, 12, 1, 10), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volume.MayShow(c.box), c.mayShow) << c.what;
    EXPECT_TRUE(volume.Contains(MakeBox(-1, -1, 10, 1, 1, 12)));
    EXPECT_FALSE(volume.Contains(MakeBox(-30, -1, 10, -9, 1, 12))) << "across the left side";
    EXPECT_FALSE(volume.Contains(MakeBox(-1, -1, -1, 1, 1, 1))) << "around the eye";
    EXPECT_FALSE(volume.Contains(MakeBox(20, -1, 10, 30, 1, 12))) << "wholly outside";
    EXPECT_DOUBLE_EQ(volume.NearestW(MakeBox(-1, -1, 10, 1, 1, 12)), 10.0);
}

class OcclusionTilesTest : public ::testing::Test {
protected:
    void SetUp() override { tiles.Reset(kWidth, kHeight, EyeAtOrigin()); }

    void Add(std::span<const D3DVECTOR> corners) { tiles.AddOccluder(corners); }
    void AddFacing(float cx, float cy, float z, float h)
    {
        const auto quad = Facing(cx, cy, z, h);
        Add(quad);
    }

    OcclusionTiles tiles;
};

TEST_F(OcclusionTilesTest, HidesOnlyWhatLiesWhollyBehindACoveringOccluder)
{
    AddFacing(0, 0, 100, 60);  // covers x, y within +-0.6 of the view at its depth
    struct Case {
        const char* what;
        Box box;
        bool hidden;
    };
    const Case cases[] = {
        {"behind the middle", MakeBox(-10, -10, 150, 10, 10, 170), true},
        {"in front of it", MakeBox(-10, -10, 50, 10, 10, 70), false},
        {"reaching through it", MakeBox(-10, -10, 90, 10, 10, 170), false},
        {"touching it from behind", MakeBox(-10, -10, 100, 10, 10, 170), false},
        {"a depth step behind it", MakeBox(-10, -10, 100.0001f, 10, 10, 170), false},
        {"behind, but out past its edge", MakeBox(50, -10, 150, 120, 10, 170), false},
        {"behind the eye", MakeBox(-1, -1, -20, 1, 1, -10), false},
        {"across the near plane", MakeBox(-1, -1, 0.5f, 1, 1, 300), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tiles.Hides(c.box), c.hidden) << c.what;
}

TEST_F(OcclusionTilesTest, NothingIsHiddenWithoutOccluders)
{
    EXPECT_FALSE(tiles.Hides(MakeBox(-1, -1, 5000, 1, 1, 5001)));
}

TEST_F(OcclusionTilesTest, ARecedingOccluderHidesWhatIsBehindItButNotWhatStandsInFrontOfItsFarPart)
{
    // A tall wall across the whole view, leaning away: depth 50 at the left edge of the view,
    // 400 at the right; about 64 to 74 where the boxes below are on screen.
    const std::array<D3DVECTOR, 4> wall = {{{-50, -300, 50}, {-50, 300, 50}, {400, 300, 400}, {400, -300, 400}}};
    Add(wall);
    EXPECT_TRUE(tiles.Hides(MakeBox(-60, -5, 150, -55, 5, 160)));
    EXPECT_FALSE(tiles.Hides(MakeBox(-20, -5, 55, -15, 5, 60))) << "in front of the wall where it is";
    // In front of the wall's far right but behind its near left, on the right of the screen.
    EXPECT_FALSE(tiles.Hides(MakeBox(100, -5, 150, 110, 5, 160)));
}

TEST_F(OcclusionTilesTest, TwoTrianglesDoNotCoverTheTilesTheirSeamCrosses)
{
    const auto quad = Facing(0, 0, 100, 60);
    const std::array<D3DVECTOR, 3> first = {quad[0], quad[1], quad[2]};
    const std::array<D3DVECTOR, 3> second = {quad[0], quad[2], quad[3]};
    Add(first);
    Add(second);
    // The seam runs corner to corner through the middle: a tile there is half in each.
    EXPECT_FALSE(tiles.Hides(MakeBox(-2, -2, 150, 2, 2, 160)));
    // Away from the seam, inside one triangle, a tile is whole.
    EXPECT_TRUE(tiles.Hides(MakeBox(-40, 20, 150, -30, 30, 160)));
}

TEST_F(OcclusionTilesTest, LeavesOutOccludersItCannotTrust)
{
    const Box behind = MakeBox(-5, -5, 200, 5, 5, 210);
    struct Case {
        const char* what;
        std::vector<D3DVECTOR> corners;
    };
    const Case cases[] = {
        {"across the near plane", {{-500, -500, 0.5f}, {-500, 500, 0.5f}, {500, 500, 150}, {500, -500, 150}}},
        {"behind the eye", {{-60, -60, -100}, {-60, 60, -100}, {60, 60, -100}, {60, -60, -100}}},
        {"not flat", {{-60, -60, 100}, {-60, 60, 100}, {60, 60, 100}, {60, -60, 190}}},
        {"not convex", {{-60, -60, 100}, {0, 0, 100}, {60, -60, 100}, {0, 60, 100}}},
        {"a line", {{-60, -60, 100}, {0, 0, 100}, {60, 60, 100}}},
        {"two corners", {{-60, -60, 100}, {60, 60, 100}}},
        {"turned away", {{60, -60, 100}, {60, 60, 100}, {-60, 60, 100}, {-60, -60, 100}}},
    };
    for (const Case& c : cases) {
        tiles.Reset(kWidth, kHeight, EyeAtOrigin());
        Add(c.corners);
        EXPECT_FALSE(tiles.Hides(behind)) << c.what;
    }
}

// A point of the plane at depth z that the eye at the origin sees at pixel (sx, sy).
D3DVECTOR AtPixel(double sx, double sy, double z)
{
    return {float((sx / kWidth - 0.5) * 2.0 * z), float((0.5 - sy / kHeight) * 2.0 * z), float(z)};
}

TEST_F(OcclusionTilesTest, AnOccluderCoversExactlyTheTilesWhollyInsideIt)
{
    struct Case {
        const char* what;
        std::vector<std::array<double, 2>> pixels;  // clockwise on screen, y down
    };
    const Case cases[] = {
        {"a rectangle off the tile lines", {{21.5, 9.25}, {170.75, 9.25}, {170.75, 130.5}, {21.5, 130.5}}},
        {"a rectangle on the tile lines", {{32, 16}, {160, 16}, {160, 128}, {32, 128}}},
        {"a diamond", {{128, 3}, {250, 96}, {128, 189}, {6, 96}}},
        {"a leaning quad", {{40, 10}, {200, 30}, {230, 180}, {10, 150}}},
        {"a triangle", {{20, 20}, {240, 60}, {60, 185}}},
        {"a sliver one tile wide", {{100.5, 5}, {131.5, 5}, {131.5, 180}, {100.5, 180}}},
        {"too narrow for a whole tile", {{97, 5}, {127, 5}, {127, 180}, {97, 180}}},
        {"past the screen's edges", {{-50, -40}, {300, -40}, {300, 250}, {-50, 250}}},
    };
    constexpr double kZ = 100.0;
    for (const Case& c : cases) {
        tiles.Reset(kWidth, kHeight, EyeAtOrigin());
        std::vector<D3DVECTOR> corners;
        for (const auto& p : c.pixels)
            corners.push_back(AtPixel(p[0], p[1], kZ));
        Add(corners);
        const std::size_t n = c.pixels.size();
        // Inside every edge by more than `by` pixels: right of it on a screen whose y runs
        // down. The corners go through float, so a tile edge on the polygon's may go either way.
        auto inside = [&](double x, double y, double by) {
            for (std::size_t i = 0; i < n; ++i) {
                const auto& a = c.pixels[i];
                const auto& b = c.pixels[(i + 1) % n];
                const double length = std::hypot(b[0] - a[0], b[1] - a[1]);
                if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < by * length)
                    return false;
            }
            return true;
        };
        auto whole = [&](double x0, double y0, double by) {
            return inside(x0, y0, by) && inside(x0 + 16, y0, by) && inside(x0, y0 + 16, by) &&
                   inside(x0 + 16, y0 + 16, by);
        };
        int covered = 0;
        for (int ty = 0; ty < tiles.TilesDown(); ++ty) {
            for (int tx = 0; tx < tiles.TilesAcross(); ++tx) {
                const double x0 = tx * 16.0, y0 = ty * 16.0;
                // A small box behind the middle of the tile, clear of its neighbours.
                const D3DVECTOR low = AtPixel(x0 + 6, y0 + 10, 150.0), high = AtPixel(x0 + 10, y0 + 6, 150.0);
                const Box box {{low.x, low.y, 150.0f}, {high.x, high.y, 150.5f}};
                const bool hidden = tiles.Hides(box);
                covered += hidden;
                if (hidden)
                    EXPECT_TRUE(whole(x0, y0, -0.01)) << c.what << ": tile " << tx << ", " << ty << " is not inside";
                else
                    EXPECT_FALSE(whole(x0, y0, 0.01)) << c.what << ": tile " << tx << ", " << ty << " is inside";
            }
        }
        if (std::string(c.what) == "too narrow for a whole tile")
            EXPECT_EQ(covered, 0);
        else
            EXPECT_GT(covered, 0) << c.what << " should cover some tile, or the case shows nothing";
    }
}

TEST(FacesEyeTest, AgreesWithTheTurnOnScreenUnderAnyView)
{
    // A point p is a row vector: p world view projection.
    D3DMATRIX mirror = gfx::math::MatrixTranslation(0, 0, 0);
    mirror(0, 0) = -1.0f;
    const D3DMATRIX projection = gfx::math::MatrixPerspectiveFovLH(1.5707964f, 4.0f / 3.0f, 1.0f, 10000.0f);
    const D3DMATRIX turned = gfx::math::MatrixLookAtLH({300, 40, -200}, {0, 0, 0}, {0, 1, 0});
    struct View {
        const char* what;
        D3DMATRIX objectToView;
    };
    const View views[] = {
        {"at the origin", gfx::math::MatrixTranslation(0, 0, 0)},
        {"moved and turned", turned},
        {"mirrored", gfx::math::MatrixMultiply(mirror, turned)},
        {"moved along x", gfx::math::MatrixTranslation(-500, 0, 0)},
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-400.0f, 400.0f);
    for (const View& view : views) {
        const ClipTransform t = ClipTransform::Of(gfx::math::MatrixMultiply(view.objectToView, projection));
        OcclusionTiles tiles;
        tiles.Reset(kWidth, kHeight, t);
        int facing = 0, away = 0;
        for (int k = 0; k < 400; ++k) {
            const std::array<D3DVECTOR, 3> corners = {{{coordinate(random), coordinate(random), coordinate(random)},
                                                       {coordinate(random), coordinate(random), coordinate(random)},
                                                       {coordinate(random), coordinate(random), coordinate(random)}}};
            double x[3], y[3];
            bool inFront = true;
            for (int i = 0; i < 3; ++i) {
                double c[4];
                t.Apply(corners[std::size_t(i)], c);
                inFront = inFront && c[3] > 1.0;
                x[i] = c[0] / c[3], y[i] = -c[1] / c[3];  // y down, as on screen
            }
            if (!inFront)
                continue;  // the turn on screen is only defined in front of the eye
            const double turn = (x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]);
            if (std::abs(turn) < 1e-6)
                continue;
            const bool front = turn > 0.0;
            (front ? facing : away) += 1;
            EXPECT_EQ(tiles.FacesEye(culling::FacePlane::Of(corners)), front) << view.what << ", face " << k;
        }
        EXPECT_GT(facing, 10) << view.what;
        EXPECT_GT(away, 10) << view.what;
    }
    // Edge on: the eye in the face's plane.
    OcclusionTiles tiles;
    tiles.Reset(kWidth, kHeight, EyeAtOrigin());
    const std::array<D3DVECTOR, 3> edgeOn = {{{0, -10, 50}, {0, 10, 50}, {0, 10, 80}}};
    EXPECT_FALSE(tiles.FacesEye(culling::FacePlane::Of(edgeOn)));
}

TEST_F(OcclusionTilesTest, AResetLeavesNoCoverFromTheViewBefore)
{
    AddFacing(0, 0, 100, 60);
    const Box behind = MakeBox(-10, -10, 150, 10, 10, 170);
    ASSERT_TRUE(tiles.Hides(behind));
    tiles.Reset(kWidth, kHeight, EyeAtOrigin());
    EXPECT_FALSE(tiles.Hides(behind)) << "same size: only the touched tiles are refilled";
    AddFacing(0, 0, 100, 60);
    tiles.Reset(kWidth * 2, kHeight, EyeAtOrigin());
    EXPECT_FALSE(tiles.Hides(behind)) << "another size";
}

// A point that does not show: off the screen, or some occluder covers it there and is nearer. Checked for points over the faces of every box the tiles call hidden.
bool PointBehindSomeOccluder(const ClipTransform& t, const std::vector<std::array<D3DVECTOR, 4>>& occluders,
                             const D3DVECTOR& p)
{
    double c[4];
    t.Apply(p, c);
    const double sx = c[0] / c[3], sy = c[1] / c[3], depth = c[2] / c[3];
    if (std::abs(sx) > 1.0 || std::abs(sy) > 1.0)
        return true;  // off the screen: it shows nowhere
    for (const auto& quad : occluders) {
        double x[4], y[4], d[4];
        bool inFront = true;
        for (int i = 0; i < 4; ++i) {
            double q[4];
            t.Apply(quad[std::size_t(i)], q);
            inFront = inFront && q[2] > 0.0 && q[3] > 0.0;
            x[i] = q[0] / q[3], y[i] = q[1] / q[3], d[i] = q[2] / q[3];
        }
        if (!inFront)
            continue;  // cut by the near plane: not a whole occluder
        // Inside both triangles' union, found as inside one of them, with its depth there.
        for (int tri = 0; tri < 2; ++tri) {
            const int a = 0, b = tri == 0 ? 1 : 2, e = tri == 0 ? 2 : 3;
            const double det = (x[b] - x[a]) * (y[e] - y[a]) - (y[b] - y[a]) * (x[e] - x[a]);
            const double u = ((sx - x[a]) * (y[e] - y[a]) - (sy - y[a]) * (x[e] - x[a])) / det;
            const double v = ((x[b] - x[a]) * (sy - y[a]) - (y[b] - y[a]) * (sx - x[a])) / det;
            if (u < 0 || v < 0 || u + v > 1)
                continue;
            if (d[a] + u * (d[b] - d[a]) + v * (d[e] - d[a]) < depth)
                return true;
        }
    }
    return false;
}

TEST_F(OcclusionTilesTest, EveryPointOfAnyBoxItHidesIsBehindAnOccluder)
{
    std::mt19937 random(20261222);
    std::uniform_real_distribution<float> across(-150.0f, 150.0f), deep(20.0f, 400.0f), size(5.0f, 120.0f);
    const ClipTransform t = EyeAtOrigin();
    int hiddenBoxes = 0;
    for (int scene = 0; scene < 200; ++scene) {
        tiles.Reset(kWidth, kHeight, t);
        std::vector<std::array<D3DVECTOR, 4>> occluders;
        for (int k = 0; k < 4; ++k) {
            // Walls standing at an angle to the line of sight.
            const float x = across(random), z = deep(random), length = size(random) * 2, turn = across(random) / 100;
            const float dx = length * std::cos(turn), dz = length * std::sin(turn), h = size(random);
            occluders.push_back({{{x, -h, z}, {x, h, z}, {x + dx, h, z + dz}, {x + dx, -h, z + dz}}});
            Add(occluders.back());
        }
        for (int b = 0; b < 50; ++b) {
            const float x = across(random), y = across(random) / 3, z = deep(random) + 20, s = size(random) / 4;
            const Box box = MakeBox(x, y, z, x + s, y + s, z + s);
            if (!tiles.Hides(box))
                continue;
            ++hiddenBoxes;
            constexpr int kSteps = 8;
            for (int i = 0; i <= kSteps; ++i) {
                for (int j = 0; j <= kSteps; ++j) {
                    for (int face = 0; face < 6; ++face) {
                        const float u = float(i) / kSteps, v = float(j) / kSteps;
                        const float fixed = face % 2 ? 1.0f : 0.0f;
                        float f[3];
                        f[face / 2] = fixed, f[(face / 2 + 1) % 3] = u, f[(face / 2 + 2) % 3] = v;
                        const D3DVECTOR p {box.low.x + f[0] * s, box.low.y + f[1] * s, box.low.z + f[2] * s};
                        ASSERT_TRUE(PointBehindSomeOccluder(t, occluders, p))
                            << "scene " << scene << ": a box called hidden shows at (" << p.x << ", " << p.y << ", "
                            << p.z << ")";
                    }
                }
            }
        }
    }
    EXPECT_GT(hiddenBoxes, 100) << "the scenes should hide some boxes, or this shows nothing";
}

// A strip of quads along x on the ground (y = 0), one unit wide, two triangles each, with
// attributes alternating in runs; positions only.
struct Strip {
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint16_t> indices;
    std::vector<std::uint32_t> attributes;
};

Strip MakeStrip(const std::vector<float>& quadXs, const std::vector<std::uint32_t>& quadAttributes)
{
    Strip s;
    auto vertex = [&](float x, float z) {
        const float p[3] = {x, 0.0f, z};
        const std::size_t at = s.vertices.size();
        s.vertices.resize(at + sizeof p);
        std::memcpy(&s.vertices[at], p, sizeof p);
        return std::uint16_t(at / sizeof p);
    };
    for (std::size_t q = 0; q < quadXs.size(); ++q) {
        const float x = quadXs[q];
        const std::uint16_t a = vertex(x, 0), b = vertex(x, 1), c = vertex(x + 1, 1), d = vertex(x + 1, 0);
        s.indices.insert(s.indices.end(), {a, b, c, a, c, d});
        s.attributes.insert(s.attributes.end(), {quadAttributes[q], quadAttributes[q]});
    }
    return s;
}

using Face = std::array<std::uint16_t, 3>;

std::vector<Face> FacesOf(const gfx::xfile::XMesh& mesh)
{
    std::vector<Face> faces(mesh.GetNumFaces());
    std::memcpy(faces.data(), mesh.Indices().data(), faces.size() * sizeof(Face));
    return faces;
}

std::vector<std::uint32_t> AttributesOf(const gfx::xfile::XMesh& mesh)
{
    std::vector<std::uint32_t> attributes(mesh.GetNumFaces());
    std::memcpy(attributes.data(), mesh.Attributes().data(), attributes.size() * 4);
    return attributes;
}

// The faces in clustered order, and the attribute of each as its cluster gives it.
std::vector<Face> ClusteredFacesOf(const gfx::xfile::XMesh& mesh)
{
    const std::span<const std::uint16_t> indices = mesh.ClusteredIndices();
    std::vector<Face> faces(indices.size() / 3);
    std::memcpy(faces.data(), indices.data(), faces.size() * sizeof(Face));
    return faces;
}

std::vector<std::uint32_t> ClusteredAttributesOf(const gfx::xfile::XMesh& mesh)
{
    std::vector<std::uint32_t> attributes;
    for (const gfx::xfile::FaceCluster& cluster : mesh.Clusters())
        attributes.insert(attributes.end(), cluster.faceCount, cluster.attribute);
    return attributes;
}

TEST(FaceClusterTest, GroupsEachSubsetBySquareKeepingTheSubsetsAndTheOrderWithinASquare)
{
    // Squares of 10: quads at x 0, 25, 3, 27, 12, 5 fall in squares 0, 2, 0, 2, 1, 0.
    const std::vector<float> xs = {0, 25, 3, 27, 12, 5};
    const std::vector<std::uint32_t> attributes = {0, 0, 0, 1, 1, 1};
    Strip strip = MakeStrip(xs, attributes);
    gfx::xfile::XMesh mesh(D3DFVF_XYZ, strip.vertices, strip.indices, strip.attributes);
    const std::vector<Face> before = FacesOf(mesh);
    mesh.BuildClusters(10.0f);
    const std::vector<Face> after = ClusteredFacesOf(mesh);
    const std::vector<std::uint32_t> afterAttributes = ClusteredAttributesOf(mesh);
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(afterAttributes.size(), before.size()) << "the clusters hold every face once";
    // The mesh's own order stays beside the clustered one.
    EXPECT_EQ(FacesOf(mesh), before);
    EXPECT_EQ(AttributesOf(mesh), strip.attributes);

    // Each subset holds the same faces as before.
    for (std::uint32_t attribute : {0u, 1u}) {
        std::vector<Face> was, is;
        for (std::size_t f = 0; f < before.size(); ++f)
            if (strip.attributes[f] == attribute)
                was.push_back(before[f]);
        for (std::size_t f = 0; f < after.size(); ++f)
            if (afterAttributes[f] == attribute)
                is.push_back(after[f]);
        std::sort(was.begin(), was.end());
        std::sort(is.begin(), is.end());
        EXPECT_EQ(was, is) << "subset " << attribute;
    }

    const auto clusters = mesh.Clusters();
    struct Expected {
        std::uint32_t attribute, startFace, faceCount;
        float lowX, highX;
    };
    // Subset 0: square 0 (quads at 0 and 3, in that order), square 2 (25). Subset 1:
    // square 0 (5), square 1 (12), square 2 (27).
    const Expected expected[] = {
        {0, 0, 4, 0, 4}, {0, 4, 2, 25, 26}, {1, 6, 2, 5, 6}, {1, 8, 2, 12, 13}, {1, 10, 2, 27, 28},
    };
    ASSERT_EQ(clusters.size(), std::size(expected));
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        const auto& c = clusters[k];
        EXPECT_EQ(c.attribute, expected[k].attribute) << k;
        EXPECT_EQ(c.startFace, expected[k].startFace) << k;
        EXPECT_EQ(c.faceCount, expected[k].faceCount) << k;
        EXPECT_EQ(c.low.x, expected[k].lowX) << k;
        EXPECT_EQ(c.high.x, expected[k].highX) << k;
        EXPECT_EQ(c.low.z, 0.0f) << k;
        EXPECT_EQ(c.high.z, 1.0f) << k;
        EXPECT_EQ(c.low.y, 0.0f) << k;
        EXPECT_EQ(c.high.y, 0.0f) << k;
    }
    // Clusters of one square share its number across subsets, and differ between squares.
    EXPECT_EQ(clusters[0].square, clusters[2].square);
    EXPECT_EQ(clusters[1].square, clusters[4].square);
    EXPECT_NE(clusters[0].square, clusters[1].square);
    EXPECT_NE(clusters[3].square, clusters[0].square);
    // Within a square the faces keep their order: quad 0 before quad 3 (x 0, then 3).
    EXPECT_EQ(std::vector<Face>(after.begin(), after.begin() + 4),
              std::vector<Face>({before[0], before[1], before[4], before[5]}));
}

TEST(FaceClusterTest, AChangeToTheBuffersDropsTheClusters)
{
    Strip strip = MakeStrip({0, 25}, {0, 0});
    gfx::xfile::XMesh mesh(D3DFVF_XYZ, strip.vertices, strip.indices, strip.attributes);
    EXPECT_TRUE(mesh.Clusters().empty()) << "none before they are built";
    mesh.BuildClusters(10.0f);
    EXPECT_EQ(mesh.Clusters().size(), 2u);
    (void)mesh.Vertices();  // writable: the vertices may move
    EXPECT_TRUE(mesh.Clusters().empty());
    mesh.BuildClusters(10.0f);
    EXPECT_EQ(mesh.Clusters().size(), 2u);
    mesh.BuildClusters(0.0f);
    EXPECT_TRUE(mesh.Clusters().empty()) << "no squares of no size";
}

}  // namespace
