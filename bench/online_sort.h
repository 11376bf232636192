// The sort as a sorter runs it, for the benchmarks that set an on-line sort beside the disc sort
// of the same run: an input plug-in loaded as the tarvik command loads it, the host's reading and
// translating threads and buffers, and the sort loop (get_block, the unpacker, one spectrum per
// group). Include it last: tarvik-unix.h's macros clash with the standard headers.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host_interface.h"
#include "plugin_input.h"
#include "plugin_loader.h"
#include "sort_input.h"
#include "tarvikcntl.h"
#include "tarvik-unix.h"

namespace bench {

using clock_type = std::chrono::steady_clock;

inline double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// CPU seconds of the whole process, every thread.
inline double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double load_average()
{
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

struct sorted {
    long events = 0;
    double seconds = 0;
    double cpu = 0;
};

// Sorts the files (none for a network source) through the plug-in to the end of its input.
// `who` names the benchmark in a message.
inline sorted sort_through(const char *who, const tarvik::input_plugin_api &api,
                           const std::vector<tarvik::plugin_file> &files, const tarvik::plugin_settings &settings = {})
{
    static std::vector<int> spectra(1024 * 4096);
    std::string error;
    tarvik::input_configure({}, 16384);
    auto t0 = clock_type::now();
    double c0 = cpu_seconds();
    std::unique_ptr<tarvik::block_source> source = tarvik::open_plugin_source(api, files, settings, error);
    if (!source) {
        std::fprintf(stderr, "%s: %s\n", who, error.c_str());
        return {};
    }
    tarvik::input_read_through(std::move(source));
    eurogam_unpack_init();
    sorted s;
    while (get_block()) {
        while (eurogam_unpack()) {
            s.events++;
            for (int i = 1; i <= groups_found[0]; i++) {
                int g = groups_found[i];
                const uint16_t *h = static_cast<const uint16_t *>(groups[g]);
                spectra[static_cast<size_t>(g) * 4096 + (h[1] & 4095)]++;
            }
        }
    }
    tarvik::input_finish();
    s.seconds = seconds_since(t0);
    s.cpu = cpu_seconds() - c0;
    return s;
}

inline bool load_plugin(const char *who, const std::string &name, tarvik::input_plugin_api &api)
{
    std::string error;
    if (!tarvik::load_input_plugin(name, api, error))
        std::fprintf(stderr, "%s: %s\n", who, error.c_str());
    return error.empty();
}

// The blocks the plug-in says its source skipped or lost on stream 1 (api.skipped_blocks is null
// when it does not count them).
inline unsigned long long skipped(const tarvik::input_plugin_api &api)
{
    return api.skipped_blocks ? api.skipped_blocks(1) : 0;
}

// The rates the on-line trials step through: 25 MB/s apart up to 300, where the disc sorts lie
// on this machine, then coarser.
inline std::vector<double> rising_rates()
{
    std::vector<double> rates;
    for (double r = 50; r <= 300; r += 25)
        rates.push_back(r);
    rates.insert(rates.end(), {400.0, 500.0, 700.0, 1000.0});
    return rates;
}

// The last line: the highest rate kept up with beside the disc sort. The disc sort runs before
// and after the trials, since other work on the machine comes and goes, and the faster of the
// two is the one the on-line sort is measured against.
inline void print_highest(const char *what, double best, double disc_before, double disc_after)
{
    double disc = std::max(disc_before, disc_after);
    std::printf("highest %s: %.0f MB/s (%.0f%% of the disc sort's %.1f MB/s, the faster of the two); "
                "load average %.2f\n",
                what, best, 100 * best / disc, disc, load_average());
}

} // namespace bench
