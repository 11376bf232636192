// The network benchmarks' list-mode run, events of a small array of 8 to 40 parameter words in
// big-endian blocks of 32 KB with the 56-byte header the data server numbers; and their rates.
#pragma once

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_files.h"

namespace bench {

constexpr int list_block_length = 32768;

struct list_run {
    std::vector<datagen::bytes> blocks;
    long events = 0;
};

// About mb megabytes of events, always the same for the same size.
inline list_run list_blocks(double mb)
{
    std::mt19937 rng(11);
    std::vector<datagen::words> events;
    for (double bytes = 0; bytes < mb * 1e6;) {
        datagen::words data(8 + rng() % 33);
        for (uint16_t &w : data)
            w = static_cast<uint16_t>(rng() % 4096);
        events.push_back(datagen::xsys_event(data, 1));
        bytes += static_cast<double>(data.size() + 2) * 2;
    }
    list_run run;
    run.events = static_cast<long>(events.size());
    for (const datagen::words &b : datagen::xsys_data_blocks(events, {list_block_length, 56, -1}))
        run.blocks.push_back(datagen::big_endian(b));
    return run;
}

// MB/S,MB/S,... as given on the command line.
inline std::vector<double> parse_rates(const char *text)
{
    std::vector<double> rates;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        rates.push_back(std::atof(item.c_str()));
    return rates;
}

} // namespace bench
