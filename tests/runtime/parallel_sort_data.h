// Event files for the sorts cut into shares, and what their tests compare.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "sort_events.h"

namespace parallel_data {

// n events of up to four groups GE 1-4, each with one ENERGY item below 2901.
inline std::vector<datagen::sort_event> events(uint32_t seed, int n)
{
    datagen::lcg r{seed};
    std::vector<datagen::sort_event> out;
    for (int i = 0; i < n; i++) {
        datagen::sort_event e;
        for (int d = 1; d <= 4; d++)
            if (r.below(3) != 0)
                e.groups.push_back({d, {static_cast<uint16_t>(1 + r.below(2900))}});
        if (!e.groups.empty())
            out.push_back(e);
    }
    return out;
}

// Blocks of block_length bytes; with packed_nbytes each header says that many data bytes, so
// that every block is exactly 24 + packed_nbytes long.
inline void write_events(const std::string &path, const std::vector<datagen::sort_event> &ev,
                         int block_length = 16384, int32_t packed_nbytes = 0)
{
    std::vector<datagen::words> words;
    for (const datagen::sort_event &e : ev)
        words.push_back(datagen::eurogam_event_words(e));
    std::vector<datagen::bytes> blocks = datagen::eurogam_event_blocks(words, block_length);
    for (datagen::bytes &b : blocks)
        if (packed_nbytes)
            std::memcpy(b.data() + 20, &packed_nbytes, 4);
    datagen::write_file(path, blocks);
}

inline std::string tarvik()
{
    return TVK_TARVIK;
}

inline bool same_file(const std::string &a, const std::string &b)
{
    return end_to_end::run("cmp -s " + a + " " + b) == 0;
}

} // namespace parallel_data
