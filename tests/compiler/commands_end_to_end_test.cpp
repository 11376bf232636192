// A sort program with calibrations, an IF and 1-D and 2-D spectra, built and run with the tarvik
// command over events of known content: every channel must hold what this test counts itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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
WORD E1, E2
*SPECTRA
CAL1 4096
COIN 128*64
RF 128 16
HIGH 4096
*COMMANDS
E1 = GE[1].ENERGY * 3 / 4 + 2
E2 = GE[8].ENERGY / 2 -
     1
INC CAL1(E1)
INC COIN(E1 / 32, E2 / 64)
INC RF(TDC_RF - 1000)
IF E1 GT 1000
  INC HIGH(E1)
ELSE
  INC HIGH(0)
*FINISH
)";

using end_to_end::channels;

// What the program counts: a sortword holds 16 bits, and a word whose group is missing from
// the event is missing too, so that nothing is counted from it.
void expected(const std::vector<datagen::sort_event> &events, channels *cal1, channels *coin, channels *rf,
              channels *high)
{
    for (const datagen::sort_event &e : events) {
        for (const auto &[address, value] : e.singles)
            if (address == 4000 && value - 1000 >= 0 && value - 1000 < 128)
                (*rf)[{value - 1000}]++;
        const datagen::sort_group *g1 = nullptr, *g2 = nullptr;
        for (const datagen::sort_group &g : e.groups) {
            if (g.number == 1)
                g1 = &g;
            if (g.number == 8)
                g2 = &g;
        }
        int e1 = g1 ? static_cast<int16_t>(g1->data[0] * 3 / 4 + 2) : 0;
        int e2 = g2 ? static_cast<int16_t>(g2->data[0] / 2 - 1) : 0;
        if (g1 && e1 >= 0 && e1 < 4096)
            (*cal1)[{e1}]++;
        if (g1 && e1 <= 1000)   // the IF runs only when its word is there
            (*high)[{0}]++;
        else if (g1 && e1 < 4096)
            (*high)[{e1}]++;
        if (g1 && g2 && e1 / 32 >= 0 && e1 / 32 < 128 && e2 / 64 >= 0 && e2 / 64 < 64)
            (*coin)[{e1 / 32, e2 / 64}]++;
    }
}

TEST(CommandsEndToEnd, CalibratedEnergiesFillTheirSpectra)
{
    end_to_end::sort_directory sort("commands_end_to_end");
    std::vector<datagen::sort_event> events = datagen::detector_array_events(6000, 11);
    ASSERT_EQ(sort.build(program), 0) << sort.build_output();
    ASSERT_EQ(sort.sort(events), 0) << "see " << sort.dir << "/sort.txt";

    channels cal1, coin, rf, high;
    expected(events, &cal1, &coin, &rf, &high);
    ASSERT_GT(cal1.size(), 50u);
    ASSERT_GT(coin.size(), 5u);
    EXPECT_EQ(sort.spectrum("CAL1"), cal1);
    EXPECT_EQ(sort.spectrum("COIN"), coin);
    EXPECT_EQ(sort.spectrum("RF"), rf);
    EXPECT_EQ(sort.spectrum("HIGH"), high);
}

// Group 255 is the highest with a one-word header, 256 the lowest with the group number in a
// second word: each item must be read from its own word on both sides of the boundary.
const char group_header_program[] = R"(*FORMATS
LOW [255] (E, T)
HIGH [256] (E, T)
*SPECTRA
LOWET 32*32
HIGHET 32*32
*COMMANDS
INC LOWET(LOW[255].E, LOW[255].T)
INC HIGHET(HIGH[256].E, HIGH[256].T)
*FINISH
)";

TEST(CommandsEndToEnd, GroupsEitherSideOf256ReadTheirOwnItems)
{
    end_to_end::sort_directory sort("commands_end_to_end_group_256");
    ASSERT_EQ(sort.build(group_header_program), 0) << sort.build_output();
    std::mt19937 r(256);
    std::vector<datagen::sort_event> events(2000);
    channels low, high;
    for (datagen::sort_event &e : events) {
        unsigned present = 1 + r() % 3;   // bit 0 group 255, bit 1 group 256: never an empty event
        for (int number : {255, 256}) {
            if (!(present & (number == 255 ? 1 : 2)))
                continue;
            uint16_t energy = static_cast<uint16_t>(r() % 32), time = static_cast<uint16_t>(r() % 32);
            e.groups.push_back({number, {energy, time}});
            (number == 255 ? low : high)[{energy, time}]++;
        }
        if (r() % 2)
            std::swap(e.groups.front(), e.groups.back());
    }
    ASSERT_EQ(sort.sort(events), 0) << "see " << sort.dir << "/sort.txt";
    EXPECT_EQ(sort.spectrum("LOWET"), low);
    EXPECT_EQ(sort.spectrum("HIGHET"), high);
}

} // namespace
