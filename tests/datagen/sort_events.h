// Eurogam events as the sort runtime reads them from disc: single parameters and groups packed
// into events, events packed into terminated blocks behind a ts_block_header; and the events
// of examples/detector-array.sort with peaks at known energies.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "run_files.h"

namespace datagen {

// A small linear congruential generator, so that generated data are the same on every machine.
struct lcg {
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
    // Roughly normal, from a sum of uniform numbers.
    double normal()
    {
        double s = 0;
        for (int i = 0; i < 6; i++)
            s += (next() & 0xFFFF) / 65536.0;
        return (s - 3.0) * std::sqrt(2.0);
    }
};

struct sort_group {
    int number;
    words data;
};

// The timestamps of a group's items, in item order, as a timestamp record carries them.
struct sort_timestamps {
    int group;
    std::vector<uint64_t> items;
};

struct sort_event {
    std::vector<std::pair<int, uint16_t>> singles;   // address, value
    std::vector<sort_group> groups;
    std::vector<sort_timestamps> timestamps;
};

// 0xFFFF, the byte length, the single parameters, the groups (each padded to even words) and the
// timestamp records.
words eurogam_event_words(const sort_event &e);

// Packs events into blocks of block_length bytes, each block's data ended by the terminator
// pair. An event too long for an empty block is dropped.
std::vector<bytes> eurogam_event_blocks(const std::vector<words> &events, int block_length = 16384);

// The germanium energies (channels of ENERGY, 1 keV each) around which the example's peaks lie:
// the lines of 137Cs, 60Co and 208Tl. The two of 60Co also come together in one event, as the
// cascade they are, so that the energy-energy matrix shows their coincidence and the energy sum
// a peak at 2505. TIME has a prompt peak.
inline constexpr int example_peaks[] = {662, 1173, 1332, 2614};
inline constexpr int example_cascade[] = {1173, 1332};
inline constexpr int example_prompt_time = 2100;

// n events of the example detector array, the same for the same seed: 1 to 4 germanium groups
// (1-30) of ENERGY, TIME/BGO/PILEUP and ESUM, 0 to 3 silicon groups (40-79), now and then a
// recoil group (300-302), and the three single parameters at 4000-4002.
std::vector<sort_event> detector_array_events(int n, uint32_t seed = 1);

} // namespace datagen
