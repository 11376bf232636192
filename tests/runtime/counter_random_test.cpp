// An event's draws depend only on where it lies in the input and on the draw's place in it,
// whatever events before it drew.
#include <gtest/gtest.h>

#include <cstdint>

#include "counter_random.h"

extern "C" int TVK_irandom(void);

namespace {

// TVK_irandom is the draw halved.
int expected(int runfile, long block, long offset, uint64_t n)
{
    return static_cast<int>(tarvik::random_draw(runfile, block, offset, n) >> 1);
}

TEST(CounterRandom, DrawsFollowTheEventsPlaceWhateverWasDrawnBefore)
{
    struct step {
        long offset;
        int draws;
    };
    // events that draw nothing between events that do, one drawing several times, and a
    // block started again at an offset seen before
    const step steps[] = {{0, 2}, {7, 0}, {12, 1}, {20, 0}, {31, 3}, {7, 1}};
    for (int runfile : {0, 3}) {
        tarvik::random_at_block(runfile, 42);
        for (const step &s : steps) {
            tarvik::random_at_event(s.offset);
            for (int n = 1; n <= s.draws; n++)
                EXPECT_EQ(TVK_irandom(), expected(runfile, 42, s.offset, static_cast<uint64_t>(n)))
                    << "runfile " << runfile << " offset " << s.offset << " draw " << n;
        }
    }
}

TEST(CounterRandom, ANewBlockDropsTheLastEventsKey)
{
    tarvik::random_at_block(1, 5);
    tarvik::random_at_event(9);   // no draw: its key is never made
    tarvik::random_at_block(1, 6);
    int before_any_event = TVK_irandom();
    tarvik::random_at_event(9);
    EXPECT_EQ(TVK_irandom(), expected(1, 6, 9, 1));
    EXPECT_NE(before_any_event, expected(1, 5, 9, 1));
    tarvik::reset_random();
    tarvik::random_at_event(9);
    EXPECT_EQ(TVK_irandom(), expected(0, 0, 9, 1));
}

} // namespace
