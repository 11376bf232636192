// The host's byteswap against a plain reversal of each item: every item size the plug-ins use,
// counts that leave a tail after the eight-byte steps, an unaligned start, and the bytes around
// the items left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tarvikcntl.h"

namespace {

std::vector<unsigned char> reversed_items(std::vector<unsigned char> b, int start, int count, int size)
{
    for (int i = 0; i < count; i++) {
        auto first = b.begin() + start + i * size;
        std::reverse(first, first + size);
    }
    return b;
}

TEST(byteswap, reverses_each_item_and_nothing_else)
{
    struct swap_case {
        int start, count, size;
    };
    const swap_case cases[] = {
        {0, 1, 2},  {0, 4, 2},  {0, 5, 2},  {1, 7, 2},  {3, 1000, 2},  // tails after the steps
        {0, 1, 4},  {0, 2, 4},  {1, 3, 4},  {2, 255, 4},
        {0, 3, 8},  {1, 5, 3},                                       // sizes without a fast path
        {0, 0, 2},  {0, -1, 4}, {0, 4, 1},  {0, 4, 0},                // nothing to do
    };
    for (const swap_case &c : cases) {
        std::vector<unsigned char> bytes(4200);
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = static_cast<unsigned char>(i * 7 + i / 256);
        std::vector<unsigned char> expected =
            c.count > 0 && c.size > 1 ? reversed_items(bytes, c.start, c.count, c.size) : bytes;
        byteswap(bytes.data() + c.start, c.count, c.size);
        EXPECT_EQ(bytes, expected) << "start " << c.start << ", " << c.count << " items of " << c.size;
    }
    byteswap(nullptr, 4, 2);
}

} // namespace
