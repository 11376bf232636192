/*
 * Tests merge_into, which adds one sort's spectrum into another channel by channel. A sum that
 * leaves the precision's range is clamped and counted, and spectra of another shape or precision
 * are refused. cell_text names a cell by its coordinates.
 */
#include "spectrum_fixtures.h"
#include "spectrum_merge.h"

#include <gtest/gtest.h>

using namespace tarvik;
using namespace tarvik_test;

TEST(SpectrumMerge, AddsChannelByChannel)
{
    Spectrum sum = make_spectrum("ee", SPECTRUM_2D, 4, 2, 3, 0, 6);
    Spectrum add = sum;
    sum.cells = {1, 0, 2, 0, 0, 7};
    add.cells = {4, 1, 0, 0, 3, 1};
    MergeOverflow overflow;
    EXPECT_EQ(merge_into(sum, add, overflow), "");
    // Each channel is the sum of the two: 1 + 4 = 5 and 7 + 1 = 8.
    EXPECT_EQ(sum.cells, (std::vector<int64_t>{5, 1, 2, 0, 3, 8}));
    EXPECT_EQ(overflow.channels, 0u);
}

TEST(SpectrumMerge, OverflowKeepsTheLimitAndIsCounted)
{
    // Limits: 255 for 1 byte, 65535 for 2 bytes, signed 32-bit for 4 bytes. Reaching a limit
    // exactly is not an overflow (200 + 55 = 255), but passing it clamps to the limit and counts
    // (200 + 56 stays 255). Only 4-byte channels hold negative sums here, and INT32_MIN - 1 stays
    // INT32_MIN.
    const struct {
        int precision;
        int64_t a, b, expected;
        bool overflows;
    } cases[] = {
        {1, 200, 55, 255, false},
        {1, 200, 56, 255, true},
        {2, 65535, 1, 65535, true},
        {2, 30000, 30000, 60000, false},
        {4, INT32_MAX, 1, INT32_MAX, true},
        {4, INT32_MAX - 5, 5, INT32_MAX, false},
        {4, -5, 3, -2, false},
        {4, INT32_MIN, -1, INT32_MIN, true},
    };
    for (const auto &c : cases) {
        Spectrum sum = make_spectrum("s", SPECTRUM_1D, c.precision, 4, 0, 0, 4);
        Spectrum add = sum;
        sum.cells[2] = c.a;
        add.cells[2] = c.b;
        MergeOverflow overflow;
        EXPECT_EQ(merge_into(sum, add, overflow), "");
        EXPECT_EQ(sum.cells[2], c.expected) << c.precision << " " << c.a << "+" << c.b;
        EXPECT_EQ(overflow.channels, c.overflows ? 1u : 0u);
        if (c.overflows) {
            // first_cell is the index of the first clamped channel, here 2.
            EXPECT_EQ(cell_text(sum, overflow.first_cell), "channel 2");
        }
    }
}

TEST(SpectrumMerge, OtherShapeOrPrecisionIsRefusedAndLeavesTheSum)
{
    Spectrum sum = make_spectrum("ee", SPECTRUM_2D, 4, 4, 4, 0, 16);
    sum.cells[5] = 9;
    Spectrum precision = sum, shape = sum, type = sum;
    precision.precision = 2;
    shape.ny = 2;
    type.type = SPECTRUM_2D_SYMMETRIC;
    // Precision, ny and type each differ on their own. Each gets the same refusal, and cell 5 of
    // the sum stays 9.
    for (const Spectrum *other : {&precision, &shape, &type}) {
        MergeOverflow overflow;
        EXPECT_EQ(merge_into(sum, *other, overflow), "spectrum ee differs in shape or precision between the sorts");
        EXPECT_EQ(sum.cells[5], 9);
    }
}

TEST(SpectrumMerge, CellTextNamesTheCoordinates)
{
    Spectrum cube = make_spectrum("c", SPECTRUM_3D_SYMMETRIC, 4, 4, 4, 4, 20);
    // 3 1 1 is tetrahedral index 10 + 1 + 1 = 12, and it reads back as its coordinates.
    EXPECT_EQ(cell_text(cube, cell_index(cube, 3, 1, 1)), "channel 3 1 1");
    Spectrum two = make_spectrum("t", SPECTRUM_2D, 4, 3, 5, 0, 15);
    // 14 = 2 * 5 + 4.
    EXPECT_EQ(cell_text(two, 14), "channel 2 4");
}
