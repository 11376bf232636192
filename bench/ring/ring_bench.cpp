// The on-line sort against the ring: a realistic Xsys run is played into a ring in a scratch
// directory at increasing rates, by a writer that never waits (as an acquisition), while
// xsys_online feeds the host's reading and translating threads and the sort loop. Reports the
// highest rate at which the sort kept up without a skipped block, beside the disc sort of the
// same file through xsys_disc before and after the trials, in the same run.
// Usage: ring_bench [EVENTS [SECONDS]]   (defaults: 1000000 events, about 2 s of playing per rate)
// SORTSLEEPTIME is 1 unless set: at these rates the ring fills in milliseconds.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host_interface.h"
#include "plugin_input.h"
#include "plugin_loader.h"
#include "ring_writer.h"
#include "ringsim_play.h"
#include "sort_input.h"
#include "spy_ring.h"
#include "tarvikcntl.h"
#include "xsys_run.h"
// Last: its macros clash with the standard headers.
#include "tarvik-unix.h"

extern "C" {
char *specnames[1];
}

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

struct sorted {
    long events = 0;
    double seconds = 0;
    double cpu = 0;     // CPU seconds of the whole process, every thread
};

double cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The sort loop as a sorter runs it: get_block, the unpacker, and one spectrum per group.
sorted sort_through(const tarvik::input_plugin_api &api, const std::vector<tarvik::plugin_file> &files)
{
    static std::vector<int> spectra(1024 * 4096);
    std::string error;
    tarvik::input_configure({}, 16384);
    auto t0 = clock_type::now();
    double c0 = cpu_seconds();
    std::unique_ptr<tarvik::block_source> source = tarvik::open_plugin_source(api, files, {}, error);
    if (!source) {
        std::fprintf(stderr, "ring_bench: %s\n", error.c_str());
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

input_handler_open_fn online_open;

// The host keeps an on-line source polled while the run state is 5; the writer's end sets it to 0.
int open_polling(int stream)
{
    input_run_state = 5;
    return online_open(stream);
}

using skipped_fn = unsigned long long (*)(int);

skipped_fn skipped_entry(const std::string &path)
{
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<skipped_fn>(dlsym(handle, "input_handler_skipped_blocks")) : nullptr;
}

struct trial {
    double rate = 0, played_mb = 0, writer_rate = 0, cpu = 0;
    long events = 0, expected = 0;
    unsigned long long skipped = 0;
};

trial online_trial(const tarvik::input_plugin_api &api, skipped_fn skipped, const std::string &run, double mb,
                   long events, double rate, double seconds)
{
    ringsim_options o;
    o.files = {run};
    o.ring = spy_ring_path(1);
    o.rate_mb = rate;
    o.passes = std::max(1, static_cast<int>(std::ceil(rate * seconds / mb)));
    trial t;
    t.rate = rate;
    unsigned long long before = skipped(1);
    ringsim_result played;
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));   // the sort opens the ring
        played = ringsim_play(o);
        input_run_state = 0;
    });
    sorted s = sort_through(api, {{"ring", 0, 0}});
    writer.join();
    t.events = s.events;
    // The writer plays every pass unless it fails; then it says so and the count falls short.
    t.expected = played.error.empty() ? o.passes * events : -1;
    if (!played.error.empty())
        std::fprintf(stderr, "ring_bench: %s\n", played.error.c_str());
    t.cpu = s.cpu;
    t.skipped = skipped(1) - before;
    t.played_mb = static_cast<double>(played.bytes) / 1e6;
    t.writer_rate = played.seconds > 0 ? t.played_mb / played.seconds : 0;
    return t;
}

bool load(const std::string &name, tarvik::input_plugin_api &api)
{
    std::string error;
    if (!tarvik::load_input_plugin(name, api, error))
        std::fprintf(stderr, "ring_bench: %s\n", error.c_str());
    return error.empty();
}

double load_average()
{
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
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
    if (!load("xsys_disc", disc) || !load("xsys_online", online))
        return 1;
    skipped_fn skipped = skipped_entry(online.path);
    online_open = online.open;
    online.open = open_polling;
    std::printf("%s: %.1f MB, %ld events; SORTSLEEPTIME=%s; load average %.2f on %u cores\n", run.c_str(), mb,
                events, std::getenv("SORTSLEEPTIME"), load_average(), std::thread::hardware_concurrency());
    std::fflush(stdout);

    // The disc sort reads the file as many times as the on-line trial at 200 MB/s plays it.
    int passes = std::max(1, static_cast<int>(std::ceil(200 * seconds / mb)));
    bool sound = skipped != nullptr;
    auto disc_sort = [&] {
        sorted d = sort_through(disc, std::vector<tarvik::plugin_file>(static_cast<size_t>(passes), {run, 0, 0}));
        double rate = mb * passes / d.seconds;
        std::printf("disc sort (xsys_disc)   %8.1f MB/s  %6.2f Mevents/s  (%ld events in %.2f s; cpu %.2f s, %.1f MB per cpu s)\n",
                    rate, d.events / d.seconds / 1e6, d.events, d.seconds, d.cpu, mb * passes / d.cpu);
        sound = sound && d.events == events * passes;
        return rate;
    };
    double disc_before = disc_sort();

    double best = 0;
    // Steps of 25 MB/s up to 300, where the disc sort lies on this machine, then coarser.
    std::vector<double> rates;
    for (double r = 50; r <= 300; r += 25)
        rates.push_back(r);
    rates.insert(rates.end(), {400.0, 500.0, 700.0, 1000.0});
    for (double rate : rates) {
        trial t = online_trial(online, skipped, run, mb, events, rate, seconds);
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
    // The disc sort again after the trials: other work on the machine comes and goes, and the
    // faster of the two is the one the on-line sort is measured against.
    double disc_rate = std::max(disc_before, disc_sort());
    std::printf("highest on-line rate without a skipped block: %.0f MB/s (%.0f%% of the disc sort's %.1f MB/s, "
                "the faster of the two); load average %.2f\n",
                best, 100 * best / disc_rate, disc_rate, load_average());
    std::filesystem::remove_all(dir);
    return sound ? 0 : 1;
}
