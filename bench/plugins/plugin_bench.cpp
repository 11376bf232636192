// A realistic Xsys run file through the xsys_disc plug-in, in one run: a plain read of the file,
// the plug-in's reads alone, the translator alone over blocks already in memory, the host's
// reading and translating threads, and those threads feeding the sort loop (get_block, the
// unpacker and a spectrum per group). Prints events/s and MB/s of the file for each.
// Usage: plugin_bench [EVENTS [FILE]]   (default 2000000 events in a temporary file)
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host_interface.h"
#include "plugin_input.h"
#include "plugin_loader.h"
#include "run_files.h"
#include "xsys_run.h"
#include "sort_input.h"
#include "tarvik-unix.h"
#include "tarvikinput.h"

extern "C" {
char *specnames[1];
}

namespace {

using bench::config;
using bench::write_run;

using datagen::words;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t)
{
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

// CPU seconds of the whole process, every thread.
double cpu_seconds()
{
    // Process CPU time, so it includes the host's reading and translating threads.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct figure {
    const char *what;
    double seconds;
    long events;
    double cpu = 0;   // CPU seconds of all threads
};

void print(const figure &f, double mb)
{
    // Both rates use wall seconds; the MB is the whole file's size.
    std::printf("%-36s %7.3f s %8.2f Mevents/s %8.1f MB/s  cpu %7.3f s  (%ld events)\n", f.what,
                f.seconds, f.events / f.seconds / 1e6, mb / f.seconds, f.cpu, f.events);
}

// Runs one measurement and adds its CPU time.
template <typename F>
figure timed(F run)
{
    // Wraps the whole figure; translator_alone is not wrapped, as it sets the CPU time of each of
    // its two phases.
    double c0 = cpu_seconds();
    figure f = run();
    f.cpu = cpu_seconds() - c0;
    return f;
}

figure plain_read(const std::string &path, long events)
{
    // Reads 1 MiB at a time and touches one byte in 64, stopping at end of file or a read error; a
    // file that will not open gives no reads.
    std::vector<char> buffer(1 << 20);
    auto t0 = clock_type::now();
    int fd = open(path.c_str(), O_RDONLY);
    unsigned long sum = 0;
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer.data(), buffer.size())) > 0;)
        for (ssize_t i = 0; i < n; i += 64)
            sum += static_cast<unsigned char>(buffer[static_cast<size_t>(i)]);
    if (fd >= 0)
        close(fd);
    // Printing the sum keeps the loop's work used.
    std::fprintf(stderr, "(plain read checksum %lu)\n", sum);
    // The events are the count written, only so print can give a per-event rate.
    return {"plain read", seconds_since(t0), events};
}

// Every block read once through the plug-in's reader, then translated from memory.
std::vector<std::vector<uint16_t>> memory_blocks;
size_t memory_next;

// Host callback for the translator's next block: points inptr and inend at the next stored block,
// and returns 0 once all are given out, which ends translation.
int next_memory_block(int)
{
    if (memory_next >= memory_blocks.size())
        return 0;
    std::vector<uint16_t> &b = memory_blocks[memory_next++];
    inptr = b.data();
    inend = b.data() + b.size();
    return 1;
}

figure translator_alone(const std::string &path, figure &reads)
{
    tarvik::input_plugin_api api = tarvik::linked_input_plugin("xsys_disc");
    // Reset, init, translator init, input file, then open, before any read.
    tarvik::host_reset();
    api.init();
    api.translator_init();
    tarvik::host_set_input_file(1, path.c_str());
    api.open(1);
    std::vector<char> buffer(TARVIK_MAX_BLOCK_LENGTH);
    int offset = 0;
    auto r0 = clock_type::now();
    double c0 = cpu_seconds();
    // Reads until the plug-in returns 0 or less, copying n bytes from buffer + offset as n/2
    // 16-bit words, so the translator later reads memory, not the file.
    for (int n; (n = api.read(1, buffer.data(), &offset)) > 0;)
        memory_blocks.emplace_back(reinterpret_cast<uint16_t *>(buffer.data() + offset),
                                   reinterpret_cast<uint16_t *>(buffer.data() + offset) + n / 2);
    api.close(1, 0);
    // This figure counts no events; main sets them.
    reads = {"plug-in reads alone (into memory)", seconds_since(r0), 0, cpu_seconds() - c0};
    // From here the translator takes its blocks from memory_blocks instead of the reader.
    tarvik::host_set_next_block(next_memory_block);
    // The buffer holds 8192 words plus a largest translated event and terminator beyond the limit
    // passed to translate.
    std::vector<uint16_t> out(8192 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    auto t0 = clock_type::now();
    c0 = cpu_seconds();
    // Translates until it returns 0 or less; the output is discarded and goodevents does the
    // counting.
    while (api.translate(1, out.data(), out.data() + 8192) > 0) {
    }
    figure f{"translator alone (blocks in memory)", seconds_since(t0), goodevents, cpu_seconds() - c0};
    // Restores the host's own block supply and frees the stored blocks.
    tarvik::host_set_next_block(nullptr);
    memory_blocks.clear();
    return f;
}

figure threads_only(const std::string &path)
{
    std::string error;
    tarvik::input_configure({}, 16384);
    auto t0 = clock_type::now();
    // A start error is printed and the drain below still runs.
    if (!tarvik::plugin_input_start(tarvik::linked_input_plugin("xsys_disc"), {{path, 0, 0}}, {}, error))
        std::fprintf(stderr, "%s\n", error.c_str());
    tarvik::plugin_area area;
    while (tarvik::plugin_input_next(area)) {
    }
    tarvik::plugin_input_finish();
    return {"read + translate threads", seconds_since(t0), goodevents};
}

// The sort loop as a sorter runs it: get_block, the unpacker, and one spectrum per group.
figure threads_and_sort(const std::string &path, long &counted)
{
    // 1024 groups by 4096 channels; masking with 4095 keeps the channel in range, 5000 going to
    // 904.
    static std::vector<int> spectra(1024 * 4096);
    std::string error;
    tarvik::input_configure({}, 16384);
    auto t0 = clock_type::now();
    std::unique_ptr<tarvik::block_source> source =
        tarvik::open_plugin_source(tarvik::linked_input_plugin("xsys_disc"), {{path, 0, 0}}, {}, error);
    if (!source)
        std::fprintf(stderr, "%s\n", error.c_str());
    else
        tarvik::input_read_through(std::move(source));
    eurogam_unpack_init();
    long events = 0;
    while (get_block()) {
        while (eurogam_unpack()) {
            events++;
            for (int i = 1; i <= groups_found[0]; i++) {
                int g = groups_found[i];
                const uint16_t *h = static_cast<const uint16_t *>(groups[g]);
                spectra[static_cast<size_t>(g) * 4096 + (h[1] & 4095)]++;
                // Counts groups over all events, printed by main.
                counted++;
            }
        }
    }
    tarvik::input_finish();
    return {"read + translate threads + sort", seconds_since(t0), events};
}

} // namespace

int main(int argc, char **argv)
{
    // A non-numeric EVENTS becomes 0 through atol.
    long events = argc > 1 ? std::atol(argv[1]) : 2000000;
    auto dir = std::filesystem::temp_directory_path() / ("tarvik-plugin-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // With FILE given nothing is written, and events is the count the final check expects it to
    // hold.
    std::string path = argc > 2 ? argv[2] : (dir / "run.dat").string();
    if (argc <= 2)
        write_run(path, events);
    std::FILE *cf = std::fopen((dir / ".tarvik.cf").c_str(), "w");
    if (cf) {
        std::fputs(config, cf);
        std::fclose(cf);
    }
    // The configuration and basedir both point at the temporary directory.
    std::snprintf(basedir, 1000, "%s", dir.c_str());
    double mb = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
    std::printf("%s: %.1f MB, %ld events\n", path.c_str(), mb, events);

    figure plain = timed([&] { return plain_read(path, events); });
    figure reads{};
    figure alone = translator_alone(path, reads);
    reads.events = events;
    figure threads = timed([&] { return threads_only(path); });
    long counted = 0;
    figure sorted = timed([&] { return threads_and_sort(path, counted); });
    for (const figure &f : {plain, reads, alone, threads, sorted})
        print(f, mb);
    std::printf("groups sorted %ld, bad events %d, bad blocks %d\n", counted, badevents, badblocks);
    // Only the temporary directory is removed; a FILE outside it stays.
    std::filesystem::remove_all(dir);
    // Only the three figures that count events by translating are checked; plain and reads carry
    // the written count.
    bool ok = alone.events == events && threads.events == events && sorted.events == events;
    if (!ok)
        std::printf("event counts differ from the %ld written\n", events);
    return ok ? 0 : 1;
}
