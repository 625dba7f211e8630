// Placement: where a model point lands under rotation × translation after a sequence of
// placing, moving and turning. Each row names the property that its sequence shows.
#include <gtest/gtest.h>

#include <functional>
#include <numbers>
#include <ostream>
#include <string>

#include "drawables/placement.h"
#include "engine/mdlMain.h"
#include "kit/gtest/matchers.h"
#include "platform/gfx/math/d3dx_math.h"

namespace {

const float kQuarter = std::numbers::pi_v<float> / 2;
// A quarter turn about z takes (1, 0, 0) to (0, 1, 0); about x, (0, 1, 0) to (0, 0, 1).
const D3DVECTOR kQuarterZ {0, 0, kQuarter};
const D3DVECTOR kQuarterX {kQuarter, 0, 0};
// Each turn below passes this same value with only one nonzero angle, so the rows show nothing
// about other orders.
const D3DVECTOR kOrder {0, 1, 2};

struct PlacementRow {
    const char* name;
    // Runs on a newly constructed Placement, so no row depends on another.
    std::function<void(Placement&)> steps;
    D3DVECTOR model;
    D3DVECTOR world;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name as the
// parameter in its messages.
void PrintTo(const PlacementRow& row, std::ostream* out)
{
    *out << row.name;
}

class PlacementSteps : public ::testing::TestWithParam<PlacementRow> { };

TEST_P(PlacementSteps, ModelPointLandsWhereThePropertySays)
{
    const PlacementRow& row = GetParam();
    Placement placement;
    row.steps(placement);
    // Points are row vectors, so the left factor acts first: the model turns about its own origin,
    // then moves. Swapped, the row placed at (10, 0, 0) would send (1, 0, 0) to (0, 11, 0) instead
    // of (10, 1, 0).
    const D3DMATRIX world = gfx::math::MatrixMultiply(placement.Rotation(), placement.Translation());
    const D3DVECTOR p = gfx::math::Vec3TransformCoord(row.model, world);
    // The tolerance is needed because a float quarter turn is not exact and its cosine is not
    // quite zero.
    EXPECT_TRUE(testkit::VecNear(p, row.world, 1e-4f));
}

const PlacementRow kRows[] = {
    {"NothingDoneLeavesTheModelWhereItIs", [](Placement&) {}, {1, 2, 3}, {1, 2, 3}},
    {"ThePositionPlacesTheModelsOrigin",
     [](Placement& p) {
         p.Position({5, 0, 0});
     },
     {1, 0, 0},
     {6, 0, 0}},
    {"MovesAddUpAndRebuildTheTranslation",
     [](Placement& p) {
         p.Position({1, 2, 3});
         p.Move({1, 1, 1});
         p.Move({0, 0, -4});
     },
     {0, 0, 0},
     {2, 3, 0}},
    {"ATurnAboutTheOwnPlaceTurnsTheModelWhereItStands",
     [](Placement& p) {
         p.Position({10, 0, 0});
         p.SetRotation(kQuarterZ, kOrder, {10, 0, 0});
     },
     {1, 0, 0},
     {10, 1, 0}},
    // The origin's model point is origin − position.
    {"ATurnAboutAWorldPointKeepsThatPoint",
     [](Placement& p) {
         p.Position({5, 0, 0});
         p.SetRotation(kQuarterZ, kOrder, {5, 2, 0});
     },
     {0, 2, 0},
     {5, 2, 0}},
    {"ATurnAboutAWorldPointSwingsTheOwnPlaceAroundIt",
     [](Placement& p) {
         p.Position({5, 0, 0});
         // Seen from the centre, the own place lies at (0, -2, 0); the turn takes that to (2, 0,
         // 0), and adding the centre gives (7, 2, 0).
         p.SetRotation(kQuarterZ, kOrder, {5, 2, 0});
     },
     {0, 0, 0},
     {7, 2, 0}},
    {"ALaterMoveCarriesTheCentreAlong",
     [](Placement& p) {
         p.Position({5, 0, 0});
         p.SetRotation(kQuarterZ, kOrder, {5, 2, 0});
         // The turn sends (0, 2, 0) to (-2, 0, 0), and the move shifts the translation from (7, 2,
         // 0) to (8, 2, 0), which gives (6, 2, 0).
         p.Move({1, 0, 0});
     },
     {0, 2, 0},
     {6, 2, 0}},
    // Kept together, the turn about x would leave (0, 1, 0) at (0, 0, 1).
    {"SetRotationReplacesTheTurnsBeforeIt",
     [](Placement& p) {
         p.Rotate(kQuarterX, kOrder, {0, 0, 0});
         p.SetRotation(kQuarterZ, kOrder, {0, 0, 0});
     },
     {0, 1, 0},
     {-1, 0, 0}},
    // In the other order (0, 1, 0) would end at (-1, 0, 0).
    {"RotateTurnsAfterTheTurnsAlreadyMade",
     [](Placement& p) {
         p.SetRotation(kQuarterX, kOrder, {0, 0, 0});
         // The first turn puts the point on the z axis, where this one leaves it.
         p.Rotate(kQuarterZ, kOrder, {0, 0, 0});
     },
     {0, 1, 0},
     {0, 0, 1}},
};

// Row names become test name suffixes, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Properties, PlacementSteps, ::testing::ValuesIn(kRows),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
