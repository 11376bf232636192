// A realistic Xsys run for the benchmarks: events of a Fera array (an ADC, a TDC and now and then
// a hit register), their wiring, and the run file written in 1024-byte record blocks.
#pragma once

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run_files.h"

namespace bench {

using datagen::words;

// An event of the kind a Fera array writes: a 16-channel ADC with 2 to 9 channels, a TDC of the
// same kind with half as many, and now and then a pattern-type 2 hit register.
inline words random_event(std::mt19937 &rng)
{
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    words readouts;
    for (int vsn : {3, 4}) {
        words data;
        unsigned used = 0;
        for (int k = (vsn == 3 ? 2 + pick(8) : 1 + pick(4)); k > 0; k--) {
            int sa = pick(16);
            if (!(used & 1u << sa))
                data.push_back(static_cast<uint16_t>(sa << 12 | pick(4096)));
            used |= 1u << sa;
        }
        words m = datagen::fera_module(vsn, data);
        readouts.insert(readouts.end(), m.begin(), m.end());
    }
    if (pick(4) == 0) {
        words data(8);
        for (uint16_t &w : data)
            w = static_cast<uint16_t>(pick(0x8000));
        words m = datagen::fera_module(5, data, 2, static_cast<uint16_t>(pick(256)));
        readouts.insert(readouts.end(), m.begin(), m.end());
    }
    return datagen::xsys_event(readouts);
}

inline const char config[] = "module adc 3 0 16 12 10\nmodule tdc 4 0 16 12 30\nmodule hit 5 2 8 16 50\n";

inline void write_run(const std::string &path, long events)
{
    std::mt19937 rng(2026);
    std::vector<datagen::bytes> disc;
    const long chunk = 100000;
    std::FILE *f = std::fopen(path.c_str(), "wb");
    for (long done = 0; f && done < events; done += chunk) {
        std::vector<words> ev;
        for (long i = done; i < events && i < done + chunk; i++)
            ev.push_back(random_event(rng));
        for (const words &b : datagen::xsys_data_blocks(ev)) {
            datagen::bytes bytes = datagen::big_endian(b);
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        }
    }
    if (f)
        std::fclose(f);
}

} // namespace bench
