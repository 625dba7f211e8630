// The kit's comparisons as GoogleTest assertions with a message that shows both sides:
// EXPECT_TRUE(testkit::VecNear(got, want)) and the like.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "kit/device/dirty_state.h"
#include "kit/device/vectors.h"
#include "kit/pictures/colours.h"

namespace testkit {

// Wraps the kit's plain comparisons so that a failed check prints the values and not just "false".
// Each function asks a framework-free helper for the verdict and builds its message only when that
// verdict is no. The value under test goes first and the wanted one second; swapping them keeps
// the verdict but turns the message round.
inline ::testing::AssertionResult VecNear(const D3DVECTOR& actual, const D3DVECTOR& expected,
                                          float tolerance = kVectorTolerance)
{
    if (Near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(actual) << ", want " << Describe(expected) << " within "
                                         << tolerance;
}

// Each component within 4 units in the last place, as EXPECT_FLOAT_EQ compares.
inline ::testing::AssertionResult VecFloatEq(const D3DVECTOR& actual, const D3DVECTOR& expected)
{
    // Counts representable steps, so the allowance grows with the value: 0 against 1e-6 fails here
    // though VecNear passes it, while near 1000, where floats lie about 6e-5 apart, VecNear's
    // default passes only equal values. Zero and minus zero are equal, and a NaN never matches.
    if (AlmostEqual(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(actual) << ", want " << Describe(expected)
                                         << " to 4 units in the last place";
}

// Compares the four coefficients as they stand, without normalising: (0, 1, 0, 5) and (0, 2, 0,
// 10) describe the same plane but fail.
inline ::testing::AssertionResult PlaneNear(const D3DPLANE& actual, const D3DPLANE& expected,
                                            float tolerance = kVectorTolerance)
{
    if (Near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(actual) << ", want " << Describe(expected) << " within "
                                         << tolerance;
}

// Alpha counts like the other three channels, so a colour that is right except for its opacity
// fails.
inline ::testing::AssertionResult ColorValueNear(const D3DCOLORVALUE& actual, const D3DCOLORVALUE& expected,
                                                 float tolerance = kVectorTolerance)
{
    if (Near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << Describe(actual) << ", want " << Describe(expected) << " within "
                                         << tolerance;
}

inline ::testing::AssertionResult MatrixNear(const D3DMATRIX& actual, const D3DMATRIX& expected,
                                             float tolerance = kVectorTolerance)
{
    // The search goes row by row and stops at the first cell apart, so further cells may differ as
    // well. Rows and columns count from 0: a wrong x in a matrix from Moved shows as cell (3, 0).
    // Row -1 means that no cell differs.
    const Cell cell = FirstCellApart(actual, expected, tolerance);
    if (cell.row < 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "cell (" << cell.row << ", " << cell.col << ") is "
                                         << actual(cell.row, cell.col) << ", want " << expected(cell.row, cell.col)
                                         << " within " << tolerance;
}

// An ARGB pixel against a colour, each channel within `tolerance` levels.
inline ::testing::AssertionResult PixelNear(std::uint32_t argb, Rgb expected, int tolerance)
{
    // Unpacked once, so the verdict and the message speak of the same colour.
    const Rgb actual = RgbOf(argb);
    if (Near(actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << Describe(actual) << " is not within " << tolerance << " of "
                                         << Describe(expected);
}

// Two dirty sets that mark the same parts; the message lists what each marks.
inline ::testing::AssertionResult DirtyEquals(const gfx::DirtyState& actual, const gfx::DirtyState& expected)
{
    if (SameMarks(actual, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dirty: " << Describe(actual) << "; want: " << Describe(expected);
}

}  // namespace testkit
