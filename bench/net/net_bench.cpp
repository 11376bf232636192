// The on-line sort over the network: the data server plays a list-mode run on the loopback
// interface at increasing rates, as an acquisition takes its data (it keeps WINDOW blocks that no
// request has fetched and loses older ones: 256, 8 MiB, what the host's buffers hold; a real
// acquisition's event builder holds megabytes), while xsys_net asks it for blocks and feeds the
// host's reading and translating threads and the sort loop. Reports per rate the MB/s and events
// sorted and the blocks lost, and the highest rate at which the sort kept up without a lost
// block, beside the disc sort of the same file through xsys_list_disc before and after the
// trials, in the same run.
// Usage: net_bench [--mb MB] [--seconds S] [--rates MB/S,...] [--window BLOCKS]
//   (defaults: a 64 MB run; about 2 s of playing per rate; 50 to 300 MB/s in steps of 25, then
//   400, 500, 700 and 1000). SORTSLEEPTIME is 1 unless set.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "net_run.h"
#include "net_server.h"
// Last: it includes tarvik-unix.h, whose macros clash with the standard headers.
#include "online_sort.h"

extern "C" {
char *specnames[1];
}

namespace {

struct trial {
    double rate = 0, served_mb = 0, seconds = 0, cpu = 0;   // cpu: the whole process, the server too
    long events = 0, expected = -1;
    unsigned long long lost = 0;      // missing from the numbering, as the reader counts them
    unsigned long long overrun = 0;   // passed over at the server, the reader too slow to fetch them
};

// The server plays the run as many times as fills the given seconds at the rate; the sort follows
// it until the server answers that the run has ended.
trial net_trial(const tarvik::input_plugin_api &api, const std::vector<std::string> &blocks, long events,
                double mb, double rate, double seconds, int window)
{
    net_server_options o;
    o.window = window;
    o.port = 0;
    o.block_length = bench::list_block_length;
    o.rate = rate * 1e6;
    o.repeat = std::max(1, static_cast<int>(std::ceil(rate * seconds / mb)));
    net_server_result served;
    std::promise<int> port;
    std::atomic<bool> stop{false};
    std::thread server([&] { serve_blocks(blocks, o, served, [&](int n) { port.set_value(n); }, &stop); });
    trial t;
    t.rate = rate;
    spyport = port.get_future().get();
    if (spyport != 0) {
        bench::sorted s = bench::sort_through("net_bench", api, {});
        t.events = s.events;
        t.seconds = s.seconds;
        t.cpu = s.cpu;
        t.expected = o.repeat * events;
        // The reader's counts start again at each open.
        t.lost = bench::skipped(api);
    }
    stop = true;
    server.join();
    t.overrun = served.overrun;
    t.served_mb = static_cast<double>(served.served) * bench::list_block_length / 1e6;
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    double mb = 64, seconds = 2;
    int window = 256;
    std::vector<double> rates = bench::rising_rates();
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mb"))
            mb = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--seconds"))
            seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rates"))
            rates = bench::parse_rates(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--window"))
            window = std::max(1, std::atoi(argv[i + 1]));
    }
    auto dir = std::filesystem::temp_directory_path() / ("tarvik-net-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::string run = (dir / "run.dat").string();
    bench::list_run data = bench::list_blocks(mb);
    datagen::write_file(run, data.blocks);
    std::vector<std::string> served;
    if (!load_blocks(run, bench::list_block_length, served))
        return 1;
    mb = static_cast<double>(std::filesystem::file_size(run)) / 1e6;
    std::snprintf(basedir, 1000, "%s", dir.c_str());
    std::strcpy(spysource, "127.0.0.1");
    // An empty answer is asked for again after SORTSLEEPTIME ms; at these rates that must be short.
    setenv("SORTSLEEPTIME", "1", 0);

    tarvik::input_plugin_api disc, net;
    if (!bench::load_plugin("net_bench", "xsys_list_disc", disc) || !bench::load_plugin("net_bench", "xsys_net", net))
        return 1;
    std::printf("%s: %.1f MB, %ld events in %zu blocks of %d bytes; the server keeps %d unfetched blocks; "
                "SORTSLEEPTIME=%s; load average %.2f on %u cores\n",
                run.c_str(), mb, data.events, served.size(), bench::list_block_length, window,
                std::getenv("SORTSLEEPTIME"),
                bench::load_average(), std::thread::hardware_concurrency());
    std::fflush(stdout);

    // The disc sort reads the file as many times as the on-line trial at 200 MB/s plays it.
    int passes = std::max(1, static_cast<int>(std::ceil(200 * seconds / mb)));
    bool sound = net.skipped_blocks != nullptr;
    tarvik::plugin_settings settings;
    settings.block_length = bench::list_block_length;
    auto disc_sort = [&] {
        std::vector<tarvik::plugin_file> files(static_cast<size_t>(passes), {run, 0, 0});
        bench::sorted d = bench::sort_through("net_bench", disc, files, settings);
        double rate = mb * passes / d.seconds;
        std::printf("disc sort (xsys_list_disc) %8.1f MB/s  %6.2f Mevents/s  (%ld events in %.2f s; cpu %.2f s, %.1f MB per cpu s)\n",
                    rate, static_cast<double>(d.events) / d.seconds / 1e6, d.events, d.seconds, d.cpu, mb * passes / d.cpu);
        sound = sound && d.events == data.events * passes;
        return rate;
    };
    double disc_before = disc_sort();

    double best = 0;
    for (double rate : rates) {
        trial t = net_trial(net, served, data.events, mb, rate, seconds, window);
        bool kept_up = t.lost == 0 && t.overrun == 0 && t.events == t.expected;
        std::printf("xsys_net at %6.0f MB/s: sorted %7.1f MB/s, %8.1f MB, %ld of %ld events, %llu blocks lost "
                    "(%llu passed over at the server), %.1f MB per cpu s with the server%s\n",
                    rate, t.seconds > 0 ? t.served_mb / t.seconds : 0, t.served_mb, t.events, t.expected, t.lost,
                    t.overrun, t.cpu > 0 ? t.served_mb / t.cpu : 0, kept_up ? "" : "  (fell behind)");
        std::fflush(stdout);
        // Events may fall short only with blocks counted lost.
        sound = sound && t.expected >= 0 && (t.lost + t.overrun > 0 || t.events == t.expected);
        if (!kept_up)
            break;
        best = rate;
    }
    bench::print_highest("xsys_net rate without a lost block", best, disc_before, disc_sort());
    std::filesystem::remove_all(dir);
    return sound && best > 0 ? 0 : 1;
}
