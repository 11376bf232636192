// DOLOOPs built and run with the tarvik command: loops with constant bounds counting up and
// down, and a loop up to a sortword, which runs only in events where the word is valid.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "sort_events.h"

namespace {

const char program[] = R"(*FORMATS
TDC_RF     4000
TDC_MASTER 4001
SCALER     4002
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
SI [40:79] (SIE:12, PID:4)
RECOIL [300, 301, 302] (X, Y, DE, E, TOF)
*DATA
WORD TOP
*SPECTRA
STEPS 64
BELOW 256
*COMMANDS
DOLOOP FROM 1 TO 10 STEP 3
  INC STEPS(LOOP)
DOLOOP J FROM 40 TO 35 STEP -1
  INC STEPS(J)
TOP = GE[1].ENERGY / 256
DOLOOP K FROM 0 TO TOP STEP 1
  INC BELOW(K)
*FINISH
)";

using end_to_end::channels;

TEST(DoloopEndToEnd, LoopsCountTheirPassesInEveryEvent)
{
    end_to_end::sort_directory sort("doloop_end_to_end");
    std::vector<datagen::sort_event> events = datagen::detector_array_events(3000, 5);
    // built, with the warning that a loop up to a sortword draws
    ASSERT_EQ(sort.build(program), 4) << sort.build_output();
    ASSERT_EQ(sort.sort(events), 0) << "see " << sort.dir << "/sort.txt";

    long n = static_cast<long>(events.size());
    channels steps = {{{1}, n},  {{4}, n},  {{7}, n},  {{10}, n}, {{35}, n},
                      {{36}, n}, {{37}, n}, {{38}, n}, {{39}, n}, {{40}, n}};
    channels below;
    for (const datagen::sort_event &e : events)
        for (const datagen::sort_group &g : e.groups)
            if (g.number == 1)   // without group 1, TOP is not valid and the loop does not run
                for (int k = 0; k <= static_cast<int16_t>(g.data[0] / 256); k++)
                    below[{k}]++;
    ASSERT_GT(below.size(), 3u);
    EXPECT_EQ(sort.spectrum("STEPS"), steps);
    EXPECT_EQ(sort.spectrum("BELOW"), below);
}

} // namespace
