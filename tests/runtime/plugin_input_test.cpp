// The host side of the input plug-ins: the reading and translating threads over Xsys run files
// (with the xsys_disc entry points linked in), stopping them at any point, damaged files, and
// the loader's messages. The same tests run in a ThreadSanitizer build of their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "host_interface.h"
#include "plugin_input.h"
#include "plugin_loader.h"
#include "run_files.h"
#include "sort_input.h"
#include "tarvikinput.h"
#include "tarvikstats.h"

#ifdef TVK_WHOLE_RUNTIME
// Linked object by object, the runtime wants the one name the generated code gives it.
extern "C" {
char *specnames[1];
}
#endif

namespace {

using datagen::words;
using pair_counts = std::map<std::pair<int, int>, long>;   // (group, value) -> count

constexpr int events_per_block = 50;

// The xsys_disc entry points as linked into this test.
tarvik::input_plugin_api xsys_disc()
{
    return tarvik::linked_input_plugin("xsys_disc (linked)");
}

struct plugin_input : ::testing::Test {
    std::filesystem::path dir;

    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarvik-input-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        tarvik::input_configure({}, 16384);   // clears a stop left by an earlier test
        std::snprintf(basedir, 1000, "%s", dir.c_str());
        datagen::write_file(file(".tarvik.cf"), {to_bytes("module adc 3 0 16 12 10\n")});
    }
    void TearDown() override
    {
        tarvik::plugin_input_finish();
        std::filesystem::remove_all(dir);
    }

    std::string file(const std::string &name) const { return (dir / name).string(); }
    static datagen::bytes to_bytes(const std::string &s) { return datagen::bytes(s.begin(), s.end()); }

    // A run of n blocks of events_per_block events, each event two ADC channels; the (group,
    // value) pairs of each block are added to the block's counts.
    void write_run(const std::string &name, int n, std::vector<pair_counts> &per_block)
    {
        std::mt19937 rng(static_cast<unsigned>(n));
        std::vector<datagen::bytes> disc;
        for (int b = 0; b < n; b++) {
            std::vector<words> events;
            pair_counts counts;
            for (int i = 0; i < events_per_block; i++) {
                int sa1 = static_cast<int>(rng() % 8), sa2 = 8 + static_cast<int>(rng() % 8);
                int v1 = static_cast<int>(rng() % 4096), v2 = static_cast<int>(rng() % 4096);
                events.push_back(datagen::xsys_event(datagen::fera_module(
                    3, {static_cast<uint16_t>(sa1 << 12 | v1), static_cast<uint16_t>(sa2 << 12 | v2)})));
                counts[{10 + sa1, v1}]++;
                counts[{10 + sa2, v2}]++;
            }
            std::vector<words> blocks = datagen::xsys_data_blocks(events);
            ASSERT_EQ(blocks.size(), 1u);
            disc.push_back(datagen::big_endian(blocks[0]));
            per_block.push_back(counts);
        }
        datagen::write_file(file(name), disc);
    }

    // Takes every area the threads produce; checks each one's events and terminator.
    static long drain(pair_counts &seen, long max_areas = -1)
    {
        tarvik::plugin_area area;
        long events = 0;
        for (long n = 0; (max_areas < 0 || n < max_areas) && tarvik::plugin_input_next(area); n++) {
            const std::vector<uint16_t> &w = area.words;
            size_t p = 0;
            while (p + 2 <= w.size() && w[p] == 0xFFFF && w[p + 1] != 0) {
                size_t end = p + w[p + 1] / 2;
                EXPECT_LE(end, w.size());
                for (size_t g = p + 2; g + 1 < end && g + 1 < w.size(); g += 2)
                    seen[{w[g] & 0xFF, w[g + 1]}]++;
                events++;
                p = end;
            }
            EXPECT_EQ(p + 2, w.size()) << "the area ends with the terminator pair";
        }
        return events;
    }
};

TEST_F(plugin_input, files_are_read_and_translated_in_order_with_their_block_ranges)
{
    std::vector<pair_counts> per_block;
    write_run("a.dat", 40, per_block);
    pair_counts expected;
    for (const pair_counts &c : per_block)
        for (const auto &[k, n] : c)
            expected[k] += n;
    for (int b = 3; b <= 5; b++)   // the second listing of the file sorts blocks 3 to 5
        for (const auto &[k, n] : per_block[static_cast<size_t>(b - 1)])
            expected[k] += n;

    std::string error;
    std::vector<tarvik::plugin_file> files{{file("a.dat"), 0, 0}, {file("missing.dat"), 0, 0}, {file("a.dat"), 3, 5}};
    ASSERT_TRUE(tarvik::plugin_input_start(xsys_disc(), files, {}, error)) << error;
    pair_counts seen;
    long events = drain(seen);
    tarvik::plugin_input_finish();
    EXPECT_EQ(events, 43 * events_per_block);
    EXPECT_EQ(goodevents, 43 * events_per_block);
    EXPECT_EQ(seen, expected);
    tarvik::plugin_counts c = tarvik::plugin_input_counts();
    EXPECT_EQ(c.blocks, 43);
    EXPECT_EQ(c.bytes, 43u * 1016u);   // each block's data after its 8-byte record
    EXPECT_EQ(c.file_errors, 1);
    EXPECT_EQ(c.bad_blocks, 0);
    EXPECT_EQ(badevents + badblocks, 0);
}

// A tape plug-in as the host sees it: the xsys_disc entry points behind a tape handler's type,
// whose open takes the next disc file that the script gives the record's name, counting them in
// the record, and answers -2 once the volume has no further match.
namespace tape_like {
std::map<std::string, std::vector<std::string>> matches;
std::vector<std::string> seen;   // the volume, name and drive of each open, and the list position

int init()
{
    int r = input_handler_init();
    input_handler_type = TAPE_HANDLER;
    return r;
}

int open(int stream)
{
    volatile datarec &r = sort_cntl->input[stream - 1].data_record;
    seen.push_back(std::string(const_cast<const char *>(r.vol_name)) + " " +
                   const_cast<const char *>(r.file_name) + " " + const_cast<const char *>(sort_cntl->input[0].device) +
                   " " + std::to_string(r.filename_pointer));
    std::string keep(const_cast<const char *>(r.file_name));
    const std::vector<std::string> &found = matches[keep];
    size_t k = static_cast<size_t>(r.filename_pointer);
    if (k >= found.size())
        return -2;
    r.filename_pointer = static_cast<short>(k + 1);   // kept between the opens of one entry
    std::snprintf(const_cast<char *>(r.file_name), sizeof r.file_name, "%s", found[k].c_str());
    int ret = input_handler_open(stream);
    std::snprintf(const_cast<char *>(r.file_name), sizeof r.file_name, "%s", keep.c_str());
    return ret;
}

tarvik::input_plugin_api api()
{
    tarvik::input_plugin_api a = tarvik::linked_input_plugin("tape-like (linked)");
    a.init = init;
    a.open = open;
    return a;
}
} // namespace tape_like

// A pattern entry reads every file the plug-in finds for it, a plain name one file; an entry that
// finds nothing is an error; disc files are not handed to a tape plug-in.
TEST_F(plugin_input, a_tape_entry_reads_each_file_the_plug_in_finds_for_it)
{
    std::vector<pair_counts> per_block;
    write_run("a.dat", 4, per_block);
    write_run("b.dat", 6, per_block);
    tape_like::matches = {{"RUN*", {file("a.dat"), file("b.dat")}}, {"RUN1", {file("a.dat")}}};
    tape_like::seen.clear();
    std::vector<tarvik::plugin_file> files{
        {"RUN*", 0, 0, "RUNA"}, {file("b.dat"), 0, 0}, {"RUN1", 0, 0, "RUNA"}, {"RUN9", 0, 0, "RUNA"}};
    tarvik::plugin_settings settings;
    settings.drive = "st1";
    std::string error;
    ASSERT_TRUE(tarvik::plugin_input_start(tape_like::api(), files, settings, error)) << error;
    pair_counts seen;
    drain(seen);
    tarvik::plugin_input_finish();
    EXPECT_EQ(goodevents, (4 + 6 + 4) * events_per_block);
    EXPECT_EQ(tarvik::plugin_input_counts().file_errors, 1);   // RUN9
    std::vector<std::string> opens = {"RUNA RUN* st1 0", "RUNA RUN* st1 1", "RUNA RUN* st1 2", "RUNA RUN1 st1 0",
                                      "RUNA RUN9 st1 0"};
    EXPECT_EQ(tape_like::seen, opens);
}

// Stopping while areas wait, while the sort loop takes none, and before anything was read.
TEST_F(plugin_input, a_stop_or_an_early_finish_ends_the_threads)
{
    std::vector<pair_counts> per_block;
    // More blocks than the host buffers and the waiting areas hold together.
    constexpr int blocks = 1000;
    write_run("a.dat", blocks, per_block);
    std::vector<tarvik::plugin_file> files{{file("a.dat"), 0, 0}};
    std::string error;
    for (int way = 0; way < 3; way++) {
        SCOPED_TRACE(way);
        tarvik::input_configure({}, 16384);
        ASSERT_TRUE(tarvik::plugin_input_start(xsys_disc(), files, {}, error)) << error;
        pair_counts seen;
        if (way == 0) {
            EXPECT_GT(drain(seen, 2), 0);
            tarvik::input_request_stop();
            drain(seen);
        } else if (way == 1) {
            usleep(20000);   // the areas fill up and the translator waits for room
        }
        tarvik::plugin_input_finish();
        EXPECT_LE(tarvik::plugin_input_counts().blocks, blocks);
        if (way == 0) {
            EXPECT_LT(goodevents, blocks * events_per_block);
        }
    }
}

// A pipe that stays open without data: the reader waits in its read until the input is ended,
// by the sort loop finishing early or by a stop.
TEST_F(plugin_input, a_reader_waiting_on_a_pipe_is_ended)
{
    std::vector<pair_counts> per_block;
    write_run("a.dat", 3, per_block);
    std::string pipe = file("pipe.dat");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::vector<char> blocks(3 * 1024);
    int in = open(file("a.dat").c_str(), O_RDONLY);
    ASSERT_EQ(read(in, blocks.data(), blocks.size()), static_cast<ssize_t>(blocks.size()));
    close(in);
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stop" : "finish");
        tarvik::input_configure({}, 16384);
        int writer = open(pipe.c_str(), O_RDWR);   // keeps the pipe open, so the reads wait
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, blocks.data(), blocks.size()), static_cast<ssize_t>(blocks.size()));
        std::string error;
        ASSERT_TRUE(tarvik::plugin_input_start(xsys_disc(), {{pipe, 0, 0}}, {}, error)) << error;
        while (tarvik::plugin_input_counts().blocks < 3)
            usleep(1000);
        auto t0 = std::chrono::steady_clock::now();
        if (stop)
            tarvik::input_request_stop();
        pair_counts seen;
        if (stop)
            drain(seen);
        tarvik::plugin_input_finish();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_EQ(goodevents, 3 * events_per_block);
        EXPECT_EQ(tarvik::plugin_input_counts().file_errors, 0);
        close(writer);
    }
}

// Random bytes, a cut block and an empty file: the sort ends, nothing crashes.
// The xsys_disc entry points with each read counted, and an init that can make them an on-line
// source (NET_HANDLER) for the host.
std::atomic<long> reads_done{0};
bool as_online = false;
input_handler_read_fn plain_read;
input_handler_init_fn plain_init;

int counted_read(int stream, char *buffer, int *offset)
{
    reads_done++;
    return plain_read(stream, buffer, offset);
}

int init_as_chosen()
{
    int r = plain_init();
    if (as_online)
        input_handler_type = NET_HANDLER;
    return r;
}

// While the sort loop takes nothing, the reader fills the host's buffers and then waits. For an
// on-line source they must hold several of the acquisition's rings of 64 blocks, so that a sort
// that falls behind for a moment loses nothing; for files a few are enough.
TEST_F(plugin_input, an_online_reader_goes_on_reading_while_the_sort_is_held)
{
    std::vector<pair_counts> per_block;
    write_run("a.dat", 1000, per_block);
    std::vector<tarvik::plugin_file> files{{file("a.dat"), 0, 0}};
    tarvik::input_plugin_api api = xsys_disc();
    plain_read = api.read;
    plain_init = api.init;
    api.read = counted_read;
    api.init = init_as_chosen;
    for (bool online : {false, true}) {
        SCOPED_TRACE(online);
        as_online = online;
        reads_done = 0;
        std::string error;
        ASSERT_TRUE(tarvik::plugin_input_start(api, files, {}, error)) << error;
        long held = -1;
        for (int i = 0, still = 0; i < 250 && still < 5; i++) {   // until the reader has waited 100 ms
            usleep(20000);
            long now = reads_done - tarvik::plugin_input_counts().blocks;
            still = now == held ? still + 1 : 0;
            held = now;
        }
        if (online)
            EXPECT_GT(held, 3 * 64) << "blocks read and not yet taken by the translator";
        else
            EXPECT_LT(held, 3 * 64);
        tarvik::plugin_input_finish();
    }
}

TEST_F(plugin_input, damaged_files_end_the_input_without_harm)
{
    std::mt19937 rng(11);
    std::vector<tarvik::plugin_file> files;
    for (int size : {0, 1, 1023, 1024, 5000, 65536}) {
        datagen::bytes b(static_cast<size_t>(size));
        for (char &c : b)
            c = static_cast<char>(rng());
        std::string name = "random" + std::to_string(size) + ".dat";
        datagen::write_file(file(name), {b});
        files.push_back({file(name), 0, 0});
    }
    std::string error;
    ASSERT_TRUE(tarvik::plugin_input_start(xsys_disc(), files, {}, error)) << error;
    pair_counts seen;
    long events = drain(seen);
    tarvik::plugin_input_finish();
    EXPECT_EQ(events, goodevents);
    EXPECT_EQ(tarvik::plugin_input_counts().file_errors, 0);
}

// A missing configuration, and one whose path is too long for the plug-in.
TEST_F(plugin_input, a_configuration_the_translator_cannot_read_refuses_the_sort)
{
    std::filesystem::remove(file(".tarvik.cf"));
    std::string error;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(tarvik::plugin_input_start(xsys_disc(), {}, {}, error));
    EXPECT_NE(error.find(".tarvik.cf"), std::string::npos) << error;
    EXPECT_EQ(error.find("too long"), std::string::npos) << error;

    std::string deep = file(std::string(120, 'd'));
    std::filesystem::create_directories(deep);
    datagen::write_file(deep + "/.tarvik.cf", {to_bytes("module adc 3 0 16 12 10\n")});
    std::snprintf(basedir, 1000, "%s", deep.c_str());
    EXPECT_FALSE(tarvik::plugin_input_start(xsys_disc(), {}, {}, error));
    EXPECT_NE(error.find("too long"), std::string::npos) << error;
    testing::internal::GetCapturedStdout();
}

#ifdef TVK_FIXTURE_PLUGIN_DIR
// The loader: plug-ins by name in TARVIK_PLUGIN_DIR or by path, and messages naming the file
// and the symbol when one cannot be used.
TEST(plugin_loader, names_the_file_and_the_symbol)
{
    setenv("TARVIK_PLUGIN_DIR", TVK_FIXTURE_PLUGIN_DIR, 1);
    struct {
        const char *name;
        bool loads;
        std::vector<std::string> in_message;
    } cases[] = {
        {TVK_XSYS_DISC, true, {}},
        {"no_such_plugin", false, {TVK_FIXTURE_PLUGIN_DIR "/no_such_plugin.so"}},
        {"incomplete_plugin", false, {"incomplete_plugin.so", "eurogam_translator"}},
        {"unbound_plugin", false, {"unbound_plugin.so", "tarvik_no_such_host_data"}},
        {"bad name", false, {"bad name"}},
    };
    for (const auto &c : cases) {
        tarvik::input_plugin_api api;
        std::string error;
        EXPECT_EQ(tarvik::load_input_plugin(c.name, api, error), c.loads) << c.name << ": " << error;
        for (const std::string &s : c.in_message)
            EXPECT_NE(error.find(s), std::string::npos) << c.name << ": " << error;
    }
    unsetenv("TARVIK_PLUGIN_DIR");
    EXPECT_EQ(tarvik::plugin_path("./here/x.so"), "./here/x.so");
}
#endif

} // namespace
