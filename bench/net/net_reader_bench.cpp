// The network reader alone, without the host's threads or a sort: the data server plays a
// list-mode run on the loopback interface at increasing rates, and one thread makes the requests,
// takes the answers, turns them to host order and runs the simple list translator over them.
// Reports for each rate the MB/s and events/s it achieved and the blocks it lost, the highest rate
// kept up with without a lost block, and beside it a disc read of the same file through the same
// translator. With no sort and no buffers between reading and translating, a pause of the one
// thread loses blocks; net_bench measures the whole sort.
// Usage: net_reader_bench [--mb MB] [--rates MB/S,...]   (default 64 MB; 50,100,200,...,800,1000 MB/s)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "disc_frame.h"
#include "list_translator.h"
#include "net_run.h"
#include "net_server.h"
#include "net_spy.h"
#include "online_frame.h"
#include "run_files.h"
#include "tarvikinput.h"
#include "test_host.h"
#include "xsys_record_reader.h"

extern const char variant[];
const char variant[] = "Xsys";
int event_block_length = 32768;

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int block_length = bench::list_block_length;

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

struct figures {
    double seconds = 0;
    long long events = 0;
    unsigned long long lost = 0;
};

// Translates the block just read; the events are counted by the translator in goodevents.
void translate(const char *buffer, int offset, int n)
{
    static std::vector<uint16_t> out(1024 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    test_host::queue_read_block(buffer, offset, n);
    while (list_translate(1, out.data(), out.data() + 1024) > 0) {
    }
}

figures disc_read(const std::string &path)
{
    test_host::reset();
    test_host::set_input_file(1, path);
    if (disc_handler_open(1) != 0)
        std::exit(1);
    std::vector<char> buffer(TARVIK_MAX_BLOCK_LENGTH);
    auto start = clock_type::now();
    for (int n, offset = 0; (n = xsys_records_read(1, buffer.data(), &offset)) > 0;)
        translate(buffer.data(), offset, n);
    figures f{seconds_since(start), goodevents, 0};
    disc_handler_close(1, false);
    return f;
}

figures net_read(const std::vector<std::string> &blocks, double rate_mb)
{
    net_server_options options;
    options.port = 0;
    options.block_length = block_length;
    options.rate = rate_mb * 1e6;
    options.idle_ms = 3000;
    net_server_result served;
    std::promise<int> port;
    std::atomic<bool> stop{false};
    std::thread server([&] { serve_blocks(blocks, options, served, [&](int n) { port.set_value(n); }, &stop); });
    test_host::reset();
    int p = port.get_future().get();
    std::fflush(stdout);
    if (p == 0 || sortSpyOpen(1, "127.0.0.1", &p) != 0)
        std::exit(1);
    input_run_state = online_run_state;
    num_sleep_msec = 1;
    std::vector<char> buffer(TARVIK_MAX_BLOCK_LENGTH);
    auto start = clock_type::now();
    for (int n, offset = 0; (n = online_dev_read(1, buffer.data(), &offset, sortSpyRead, "Euroball")) > 0;)
        translate(buffer.data(), offset, n);
    figures f{seconds_since(start), goodevents, spy_counters.lost + spy_counters.skipped};
    sortSpyClose(1);
    stop = true;
    server.join();
    return f;
}

} // namespace

int main(int argc, char **argv)
{
    double mb = 64;
    std::vector<double> rates = {50, 100, 200, 300, 400, 500, 600, 700, 800, 1000};
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mb"))
            mb = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--rates"))
            rates = bench::parse_rates(argv[i + 1]);
    }
    std::vector<datagen::bytes> blocks = bench::list_blocks(mb).blocks;
    char pattern[] = "/tmp/tarvik-net-reader-bench-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd < 0)
        return 1;
    close(fd);
    datagen::write_file(pattern, blocks);
    std::vector<std::string> served;
    load_blocks(pattern, block_length, served);
    double file_mb = static_cast<double>(blocks.size()) * block_length / 1e6;

    event_block_length = block_length;
    auto disc_rate = [&](const figures &d) {
        std::printf("disc read + list translator: %8.1f MB/s %10.0f events/s\n", file_mb / d.seconds,
                    static_cast<double>(d.events) / d.seconds);
        return file_mb / d.seconds;
    };
    figures disc = disc_read(pattern);
    std::printf("data: %.1f MB, %lld events in %zu blocks of %d bytes\n", file_mb, disc.events, blocks.size(), block_length);
    double disc_before = disc_rate(disc);
    double kept_up = 0;
    bool all_kept_up = true;
    for (double rate : rates) {
        figures net = net_read(served, rate);
        bool kept = net.lost == 0 && net.events == disc.events;
        std::printf("xsys_net at %6.0f MB/s offered: %8.1f MB/s %10.0f events/s, %llu blocks lost%s\n", rate,
                    file_mb / net.seconds, static_cast<double>(net.events) / net.seconds, net.lost, kept ? "" : "  (fell behind)");
        if (kept && rate > kept_up)
            kept_up = rate;
        all_kept_up = all_kept_up && kept;
        if (!kept)
            break;
    }
    // The disc read again after the trials: other work on the machine comes and goes, and the
    // faster of the two is the one the network source is measured against.
    double disc_best = std::max(disc_before, disc_rate(disc_read(pattern)));
    std::remove(pattern);
    std::printf("highest rate kept up with: %.0f MB/s (%.0f%% of the disc read's %.1f MB/s, the faster of the two)\n",
                kept_up, 100 * kept_up / disc_best, disc_best);
    return all_kept_up || kept_up > 0 ? 0 : 1;
}
