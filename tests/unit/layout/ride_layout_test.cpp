// The ride's layout: the cells of the city's grid lie whole spacings apart from the city
// mesh's origin, i along x and j along z, in integers however far out the cell is.
#include <gtest/gtest.h>

#include <cstdint>

#include "layout/ride_layout.h"

namespace {

TEST(RideLayout, CityCellsLieWholeSpacingsApartAlongXAndZ)
{
    const struct {
        const char* name;
        std::int32_t i, j;
        layout::Point origin;
    } cells[] = {
        {"cell (0, 0) is where the city mesh stands", 0, 0, {250, -200, -200}},
        {"i runs along x", 1, 0, {5357 + 250, -200, -200}},
        {"j runs along z", 0, 1, {250, -200, 5357 - 200}},
        {"the far corner of a 100 by 100 grid, still a whole number", 99, 99, {530593, -200, 530143}},
    };
    for (const auto& cell : cells) {
        SCOPED_TRACE(cell.name);
        const layout::Point origin = layout::CityCellOrigin(cell.i, cell.j);
        EXPECT_EQ(origin.x, cell.origin.x);
        EXPECT_EQ(origin.y, cell.origin.y);
        EXPECT_EQ(origin.z, cell.origin.z);
    }
}

}  // namespace
