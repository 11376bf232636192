// xsys_online end to end: a run file played into a ring in a scratch directory by the ring
// simulator while the plug-in reads and translates, compared event for event with xsys_disc
// reading the same file; and a writer faster than the reader, whose lost blocks are counted and
// reported while every block that is read arrives whole.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "eurogam_events.h"
#include "plugin_loader.h"
#include "ring_writer.h"
#include "ringsim_play.h"
#include "run_files.h"
#include "spy_ring.h"
#include "tarvikstats.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

using datagen::eurogam_event;
using datagen::words;

input_plugin &plugin(const std::string &name)
{
    static input_plugin online = load_input_plugin("xsys_online");
    static input_plugin disc = load_input_plugin("xsys_disc");
    return name == "xsys_online" ? online : disc;
}

// Events of one 16-channel ADC (module 3, groups 10 up) with 1 to 8 channels each.
std::vector<words> random_events(int n)
{
    std::mt19937 rng(4711);
    std::vector<words> events;
    for (int i = 0; i < n; i++) {
        words data;
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0; k--)
            data.push_back(static_cast<uint16_t>((rng() % 16) << 12 | (rng() % 0x1000)));
        events.push_back(datagen::xsys_event(datagen::fera_module(3, data)));
    }
    return events;
}

using block_events = std::vector<eurogam_event>;

struct online_end_to_end : ::testing::Test {
    temp_dir dir;
    std::vector<char> buffer = std::vector<char>(TARVIK_MAX_BLOCK_LENGTH);
    std::string run;

    void SetUp() override
    {
        for (const char *name : {"xsys_online", "xsys_disc"})
            ASSERT_TRUE(plugin(name).handle && plugin(name).error.empty()) << plugin(name).error;
        test_host::reset();
        test_host::set_basedir(dir.path.string());
        setenv("TARVIK_SPY_DIR", dir.path.c_str(), 1);
        dir.write(".tarvik.cf", "module adc 3 0 16 12 10\n");
        run = dir.file("run.dat");
        std::vector<datagen::bytes> blocks;
        for (const words &b : datagen::xsys_data_blocks(random_events(12000)))
            blocks.push_back(datagen::big_endian(b));
        datagen::write_file(run, blocks);
        test_host::set_input_file(1, run);
    }

    void start(input_plugin &p)
    {
        EXPECT_EQ(p.init(), 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(p.translator_init(), 0);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(p.open(1), 0);
    }

    // The events of one block as the plug-in read it.
    block_events translate(input_plugin &p, int n, int offset)
    {
        test_host::queue_read_block(buffer.data(), offset, n);
        block_events events;
        words out(1000 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
        for (int bytes; (bytes = p.translate(1, out.data(), out.data() + 1000)) > 0;) {
            datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
            EXPECT_EQ(o.error, "");
            events.insert(events.end(), o.events.begin(), o.events.end());
        }
        return events;
    }

    // Reads until the plug-in returns 0: every block's events.
    std::vector<block_events> read_all(input_plugin &p)
    {
        std::vector<block_events> blocks;
        int offset = 0;
        for (int n; (n = p.read(1, buffer.data(), &offset)) > 0;)
            blocks.push_back(translate(p, n, offset));
        return blocks;
    }

    ringsim_options playing(double rate, bool wait) const
    {
        ringsim_options o;
        o.files = {run};
        o.ring = spy_ring_path(1);
        o.rate_mb = rate;
        o.wait = wait;
        o.ring_block = 2048;    // many blocks, so that the ring wraps
        return o;
    }
};

block_events flat(const std::vector<block_events> &blocks, size_t from = 0)
{
    block_events all;
    for (size_t i = from; i < blocks.size(); i++)
        all.insert(all.end(), blocks[i].begin(), blocks[i].end());
    return all;
}

unsigned long long skipped_by(input_plugin &p)
{
    auto fn = reinterpret_cast<input_handler_skipped_blocks_fn>(dlsym(p.handle, "input_handler_skipped_blocks"));
    return fn ? fn(1) : ~0ull;
}

// The sort follows a writer at a fixed rate: every block is read and the events are those of
// the disc sort of the same file.
TEST_F(online_end_to_end, a_sort_following_the_writer_gets_every_event_of_the_disc_sort)
{
    input_plugin &disc = plugin("xsys_disc");
    start(disc);
    block_events from_disc = flat(read_all(disc));
    disc.close(1, 0);
    ASSERT_EQ(from_disc.size(), 12000u);

    input_plugin &online = plugin("xsys_online");
    std::string error;
    ring_writer made;
    ASSERT_TRUE(ring_writer_open(made, spy_ring_path(1), error)) << error;
    ring_writer_close(made);
    start(online);
    input_run_state = 5;
    unsigned long long skipped_before = skipped_by(online);
    ringsim_result played;
    std::thread writer([&] {
        played = ringsim_play(playing(8, true));
        input_run_state = 0;     // the reader ends once it finds the ring empty
    });
    std::vector<block_events> blocks = read_all(online);
    writer.join();
    EXPECT_EQ(played.error, "");
    EXPECT_GT(played.blocks, 64u);
    EXPECT_EQ(blocks.size(), played.blocks);
    EXPECT_EQ(skipped_by(online) - skipped_before, 0u);
    EXPECT_EQ(flat(blocks).size(), from_disc.size());
    EXPECT_TRUE(flat(blocks) == from_disc);
    EXPECT_EQ(online.close(1, 0), 0);
}

// A writer that never waits fills the ring past the reader: the reader passes over the blocks
// the writer overwrote, counts and reports them, and reads the rest whole.
TEST_F(online_end_to_end, a_faster_writer_loses_only_the_blocks_it_overwrote)
{
    input_plugin &online = plugin("xsys_online");
    std::string error;
    ring_writer made;
    ASSERT_TRUE(ring_writer_open(made, spy_ring_path(1), error)) << error;
    ring_writer_close(made);

    // First every block, with a writer that waits for the reader.
    start(online);
    input_run_state = 5;
    ringsim_result played;
    std::thread writer([&] {
        played = ringsim_play(playing(0, true));
        input_run_state = 0;
    });
    std::vector<block_events> every = read_all(online);
    writer.join();
    ASSERT_EQ(every.size(), played.blocks);
    online.close(1, 0);

    // Then a writer that fills the ring while the reader stands still, and the reader after it.
    test_host::reset();
    start(online);
    unsigned long long skipped_before = skipped_by(online);
    ringsim_result fast = ringsim_play(playing(0, false));
    ASSERT_EQ(fast.blocks, played.blocks);
    ASSERT_GT(fast.blocks, 63u);
    std::vector<block_events> kept = read_all(online);
    unsigned long long lost = fast.blocks - 63;
    EXPECT_EQ(skipped_by(online) - skipped_before, lost);
    ASSERT_EQ(kept.size(), 63u);
    EXPECT_TRUE(flat(kept) == flat(every, lost)) << "the newest 63 blocks, whole";
    EXPECT_EQ(online.close(1, 0), 0);
    bool reported = false;
    for (const test_host::message &m : test_host::messages())
        reported |= m.flag == 1 && m.text.find("blocks skipped") != std::string::npos;
    EXPECT_TRUE(reported);
}

} // namespace
