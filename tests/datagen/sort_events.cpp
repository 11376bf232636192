/*
 * Builds Eurogam events and blocks from sort_event descriptions, and generates repeatable
 * detector-array events. eurogam_event_words lays out the singles, groups and timestamp records,
 * then fills in the two header words last. eurogam_event_blocks packs those word vectors into
 * blocks through eurogam_block and ends each block with a marker and an end word.
 * detector_array_events draws every value from one lcg seeded by the caller, so the same seed
 * gives the same events.
 */
#include "sort_events.h"

#include <cmath>
#include <cstring>

#include "tarvikblocks.h"

namespace datagen {

words eurogam_event_words(const sort_event &e)
{
    // The vector is sized before being written through a raw pointer, allowing four words per
    // group besides its data. It is then trimmed to where eurogam_put_group stopped.
    words w(2 + 2 * e.singles.size() + 4 * e.groups.size() + 2);
    for (const sort_group &g : e.groups)
        w.resize(w.size() + g.data.size());
    uint16_t *p = w.data() + 2;
    // Each single takes two words: its address cut to 14 bits, then its value.
    for (const auto &[address, value] : e.singles) {
        *p++ = static_cast<uint16_t>(address & 0x3FFF);
        *p++ = value;
    }
    for (const sort_group &g : e.groups)
        p = eurogam_put_group(p, g.number, g.data.data(), static_cast<int>(g.data.size()));
    w.resize(static_cast<size_t>(p - w.data()));
    // Each timestamp record is an EUROGAM_EXTENDED_GROUP word carrying item count times
    // EUROGAM_TIMESTAMP_WORDS, then a record word with the group number, then each stamp with its
    // most significant word first.
    for (const sort_timestamps &t : e.timestamps) {
        w.push_back(static_cast<uint16_t>(EUROGAM_EXTENDED_GROUP | (t.items.size() * EUROGAM_TIMESTAMP_WORDS)));
        w.push_back(static_cast<uint16_t>(EUROGAM_TIMESTAMP_RECORD | t.group));
        for (uint64_t stamp : t.items)
            for (int k = EUROGAM_TIMESTAMP_WORDS - 1; k >= 0; k--)
                w.push_back(static_cast<uint16_t>(stamp >> (16 * k)));
    }
    // The header is written last because word 1 is the byte length of the finished event, header
    // included.
    w[0] = EUROGAM_EVENT_MARKER;
    w[1] = static_cast<uint16_t>(w.size() * 2);
    return w;
}

std::vector<bytes> eurogam_event_blocks(const std::vector<words> &events, int block_length)
{
    std::vector<bytes> blocks;
    // With 16384 bytes: (16384 - 24) / 2 - 2 = 8178 words.
    size_t room = static_cast<size_t>(block_length - 24) / 2 - 2;   // the terminator's two words
    words data;
    auto finish = [&] {
        data.push_back(EUROGAM_EVENT_MARKER);
        data.push_back(EUROGAM_END_WORD);
        eurogam_block_layout layout;
        layout.block_length = block_length;
        blocks.push_back(eurogam_block(data, layout));
        data.clear();
    };
    for (const words &e : events) {
        // An event longer than an empty block's room is skipped without notice.
        if (e.size() > room)
            continue;
        if (data.size() + e.size() > room)
            finish();
        data.insert(data.end(), e.begin(), e.end());
    }
    if (!data.empty())
        finish();
    return blocks;
}

namespace {

// A line as a detector of about 2 keV resolution sees it.
uint16_t line(lcg &r, int peak)
{
    return static_cast<uint16_t>(std::lround(peak + 2.0 * r.normal()));
}

uint16_t germanium_energy(lcg &r)
{
    // One energy in four is flat background from 50 to 8049; the rest fall on the four example
    // peaks.
    if (r.below(4) == 0)
        return static_cast<uint16_t>(r.below(8000) + 50);            // background
    return line(r, example_peaks[r.below(4)]);
}

// Most hits are prompt, a narrow peak in TIME; the rest are random coincidences.
uint16_t germanium_time(lcg &r)
{
    // One hit in ten is random, from 1500 to 2699. The rest spread about 6 channels around the
    // prompt time, since normal() has unit spread.
    if (r.below(10) == 0)
        return static_cast<uint16_t>(1500 + r.below(1200));
    return static_cast<uint16_t>(std::lround(example_prompt_time + 6.0 * r.normal()));
}

sort_group germanium(lcg &r, int detector, uint16_t e)
{
    uint16_t time = germanium_time(r);
    // TIME sits above two flag bits: bit 1 is set one time in ten and bit 0 one in fifty.
    uint16_t packed = static_cast<uint16_t>(time << 2 | (r.below(10) == 0) << 1 | (r.below(50) == 0));
    return {detector, {e, packed, static_cast<uint16_t>(e / 2)}};
}

} // namespace

std::vector<sort_event> detector_array_events(int n, uint32_t seed)
{
    lcg r{seed};
    std::vector<sort_event> out;
    for (int i = 0; i < n; i++) {
        sort_event e;
        e.singles = {{4000, static_cast<uint16_t>(1000 + r.below(100))},
                     {4001, static_cast<uint16_t>(3000 + r.below(10))},
                     {4002, static_cast<uint16_t>(i & 0xFFFF)}};
        int first = 1 + r.below(30), fold = 1 + r.below(4);
        // The cascade needs a fold of at least 2, since it fills the first two groups.
        bool cascade = fold >= 2 && r.below(3) == 0;   // a 60Co decay: 1173 and 1332 together
        for (int k = 0; k < fold; k++) {
            uint16_t energy = cascade && k < 2 ? line(r, example_cascade[k]) : germanium_energy(r);
            // Detectors step by 7 modulo 30 from first, so all four differ: first 28 gives 28, 5,
            // 12, 19.
            e.groups.push_back(germanium(r, 1 + (first + 7 * k - 1) % 30, energy));
        }
        int si = r.below(4), si_first = r.below(40);
        for (int k = 0; k < si; k++) {
            uint16_t sie = static_cast<uint16_t>(std::lround(1500 + 20 * r.normal()) & 0xFFF);
            // Silicon groups 40-79 step by 11 modulo 40. Each word holds a 12-bit energy above a
            // 2-bit value.
            e.groups.push_back({40 + (si_first + 11 * k) % 40, {static_cast<uint16_t>(sie << 4 | r.below(4))}});
        }
        if (r.below(8) == 0)
            e.groups.push_back({300 + r.below(3), {static_cast<uint16_t>(r.below(256)),
                                                   static_cast<uint16_t>(r.below(256)),
                                                   static_cast<uint16_t>(r.below(4096)),
                                                   static_cast<uint16_t>(r.below(4096)),
                                                   static_cast<uint16_t>(r.below(1024))}});
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace datagen
