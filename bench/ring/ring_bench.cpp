// The on-line sort against the ring: a realistic Xsys run is played into a ring in a scratch
// directory at increasing rates, by a writer that never waits (as an acquisition), while
// xsys_online feeds the host's reading and translating threads and the sort loop. Reports the
// highest rate at which the sort kept up without a skipped block, beside the disc sort of the
// same file through xsys_disc before and after the trials, in the same run.
// Usage: ring_bench [EVENTS [SECONDS]]   (defaults: 1000000 events, about 2 s of playing per rate)
// SORTSLEEPTIME is 1 unless set: at these rates the ring fills in milliseconds.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ring_writer.h"
#include "ringsim_play.h"
#include "spy_ring.h"
#include "xsys_run.h"
// Last: it includes tarvik-unix.h, whose macros clash with the standard headers.
#include "online_sort.h"

extern "C" {
char *specnames[1];
}

namespace {

using bench::sorted;

input_handler_open_fn online_open;

// The host keeps an on-line source polled while the run state is 5; the writer's end sets it to 0.
int open_polling(int stream)
{
    input_run_state = 5;
    return online_open(stream);
}

struct trial {
    double rate = 0, played_mb = 0, writer_rate = 0, cpu = 0;
    long events = 0, expected = 0;
    unsigned long long skipped = 0;
};

trial online_trial(const tarvik::input_plugin_api &api, const std::string &run, double mb,
                   long events, double rate, double seconds)
{
    ringsim_options o;
    o.files = {run};
    o.ring = spy_ring_path(1);
    o.rate_mb = rate;
    o.passes = std::max(1, static_cast<int>(std::ceil(rate * seconds / mb)));
    trial t;
    t.rate = rate;
    unsigned long long before = bench::skipped(api);
    ringsim_result played;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the sort opens the ring
        played = ringsim_play(o);
        input_run_state = 0;
    });
    sorted s = bench::sort_through("ring_bench", api, {{"ring", 0, 0}});
    writer.join();
    t.events = s.events;
    // The writer plays every pass unless it fails; then it says so and the count falls short.
    t.expected = played.error.empty() ? o.passes * events : -1;
    if (!played.error.empty())
        std::fprintf(stderr, "ring_bench: %s\n", played.error.c_str());
    t.cpu = s.cpu;
    t.skipped = bench::skipped(api) - before;
    t.played_mb = static_cast<double>(played.bytes) / 1e6;
    t.writer_rate = played.seconds > 0 ? t.played_mb / played.seconds : 0;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    long events = argc > 1 ? std::atol(argv[1]) : 1000000;
    double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    auto dir = std::filesystem::temp_directory_path() / ("tarvik-ring-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string run = (dir / "run.dat").string();
    bench::write_run(run, events);
    std::ofstream(dir / ".tarvik.cf") << bench::config;
    std::snprintf(basedir, 1000, "%s", dir.c_str());
    setenv("TARVIK_SPY_DIR", dir.c_str(), 1);
    // The ring holds 2 MB, 10 ms at 200 MB/s: an idle sort must look again well within that.
    setenv("SORTSLEEPTIME", "1", 0);
    ring_writer ring;
    std::string error;
    if (!ring_writer_open(ring, spy_ring_path(1), error)) {
        std::fprintf(stderr, "ring_bench: %s\n", error.c_str());
        return 1;
    }
    ring_writer_close(ring);
    double mb = static_cast<double>(std::filesystem::file_size(run)) / 1e6;

    tarvik::input_plugin_api disc, online;
    if (!bench::load_plugin("ring_bench", "xsys_disc", disc) || !bench::load_plugin("ring_bench", "xsys_online", online))
        return 1;
    online_open = online.open;
    online.open = open_polling;
    std::printf("%s: %.1f MB, %ld events; SORTSLEEPTIME=%s; load average %.2f on %u cores\n", run.c_str(), mb,
                events, std::getenv("SORTSLEEPTIME"), bench::load_average(), std::thread::hardware_concurrency());
    std::fflush(stdout);

    // The disc sort reads the file as many times as the on-line trial at 200 MB/s plays it.
    int passes = std::max(1, static_cast<int>(std::ceil(200 * seconds / mb)));
    bool sound = online.skipped_blocks != nullptr;
    auto disc_sort = [&] {
        sorted d = bench::sort_through("ring_bench", disc, std::vector<tarvik::plugin_file>(static_cast<size_t>(passes), {run, 0, 0}));
        double rate = mb * passes / d.seconds;
        std::printf("disc sort (xsys_disc)   %8.1f MB/s  %6.2f Mevents/s  (%ld events in %.2f s; cpu %.2f s, %.1f MB per cpu s)\n",
                    rate, d.events / d.seconds / 1e6, d.events, d.seconds, d.cpu, mb * passes / d.cpu);
        sound = sound && d.events == events * passes;
        return rate;
    };
    double disc_before = disc_sort();

    double best = 0;
    for (double rate : bench::rising_rates()) {
        trial t = online_trial(online, run, mb, events, rate, seconds);
        long expected = t.expected;
        bool kept_up = t.skipped == 0 && t.events == expected && t.writer_rate >= 0.95 * rate;
        std::fflush(stdout);
        std::printf("on-line at %6.0f MB/s: writer %7.1f MB/s, %8.1f MB, %ld of %ld events, %llu blocks skipped, "
                    "%.1f MB per cpu s with the writer%s\n",
                    rate, t.writer_rate, t.played_mb, t.events, expected, t.skipped, t.played_mb / t.cpu,
                    kept_up ? "" : "  (fell behind)");
        sound = sound && (t.skipped > 0 || t.events == expected);
        if (!kept_up)
            break;
        best = rate;
    }
    bench::print_highest("on-line rate without a skipped block", best, disc_before, disc_sort());
    std::filesystem::remove_all(dir);
    return sound ? 0 : 1;
}
