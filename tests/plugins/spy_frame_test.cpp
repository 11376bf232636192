// The on-line handler frame over a ring in a scratch directory: the poll interval and its end,
// the truncation of long blocks and the byte swaps, init, close and the commands.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ring_writer.h"
#include "spy_frame.h"
#include "spy_ring.h"
#include "tarvikcntl.h"
#include "tarvikinput.h"
#include "temp_dir.h"
#include "test_host.h"

// Defined here for the frame under test: the length reads are cut to and that command 1 sets.
// Tests that change it set it back to 32768.
int event_block_length = 32768;

namespace {

// The name prefixes every message the frame prints, and the second string is what init prints.
const spy_flavour flavour{"Euroball", "Starting Euroball Net input handler ...\n"};

TEST(spy_sleep_time, decimal_milliseconds_else_the_default)
{
    // Only a whole decimal number of zero or more that fits is taken, "0" included. An unset
    // value, an empty one, a negative one, one with trailing junk or one too large falls back to
    // 100.
    const std::pair<const char *, int> cases[] = {{nullptr, 100}, {"", 100},   {"50", 50}, {"0", 0},
                                                  {"2000", 2000}, {"-3", 100}, {"5x", 100}, {"99999999999", 100}};
    for (auto [text, msec] : cases)
        EXPECT_EQ(spy_sleep_msec(text), msec) << (text ? text : "(unset)");
}

struct spy_frame : ::testing::Test {
    temp_dir dir;
    ring_writer w;
    std::vector<char> buffer = std::vector<char>(TARVIK_MAX_BLOCK_LENGTH);
    int offset = -1;

    // The writer makes the ring file before sortSpyOpen. A nonzero input_run_state keeps the read
    // waiting on an empty ring, and TearDown sets it to 0 before the reader and then the writer
    // are closed.
    void SetUp() override
    {
        test_host::reset();
        test_host::set_basedir(dir.path.string());
        setenv("TARVIK_SPY_DIR", dir.path.c_str(), 1);
        std::string error;
        ASSERT_TRUE(ring_writer_open(w, spy_ring_path(1), error)) << error;
        ASSERT_EQ(sortSpyOpen(1), 0);
        event_block_length = 32768;
        input_run_state = 5;
    }
    void TearDown() override
    {
        input_run_state = 0;
        sortSpyClose(1);
        ring_writer_close(w);
    }
    // The frame is given sortSpyRead as its source of blocks, so it reads from the ring that the
    // fixture's writer fills.
    int dev_read() { return spy_dev_read(flavour, buffer.data(), &offset, sortSpyRead); }
};

// This counts only the calling thread's CPU time, so a wait that sleeps adds almost nothing, while
// a polling loop that spins would take close to the whole wait.
double thread_cpu_seconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// An idle source is polled at the interval, asleep in between however long the interval, and the
// wait ends soon after the run stops polling or a block arrives.
TEST_F(spy_frame, polling_sleeps_between_polls_and_ends_with_the_run)
{
    struct poll_case {
        const char *what;
        int msec;
        bool block_arrives;    // else the run stops
        // The read must return within 0.3 + latest seconds of the start.
        double latest;         // seconds after the event at 0.3 s by which the read returns
    };
    // Fifty ms: 0.3 + 0.201 = 0.501 s, one interval plus slack. Two seconds with the run stopping:
    // 0.55 s, so the wait must not sleep out the whole interval. 977 ms: a block may wait nearly
    // one interval, so 1.45 s.
    const poll_case cases[] = {
        {"short interval, a block arrives", 50, true, 0.051 + 0.15},
        {"interval of two seconds, the run stops", 2000, false, 0.25},
        {"interval of 977 ms, a block arrives", 977, true, 1.0 + 0.15},
    };
    for (const poll_case &c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have set the run state to 0, and a stopped run would end this read
        // at once.
        input_run_state = 5;
        num_sleep_msec = c.msec;
        auto start = std::chrono::steady_clock::now();
        std::thread event([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (c.block_arrives)
                ring_writer_put(w, "\x12\x34\x56\x78", 4);
            else
                input_run_state = 0;
        });
        double cpu = thread_cpu_seconds();
        int n = dev_read();
        double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu = thread_cpu_seconds() - cpu;
        event.join();
        // A block gives its 4 bytes, while a stopped run ends the read with 0.
        EXPECT_EQ(n, c.block_arrives ? 4 : 0);
        EXPECT_LT(took, 0.3 + c.latest);
        EXPECT_LT(cpu, 0.05) << "the wait must not spin";
    }
}

TEST_F(spy_frame, an_empty_source_ends_the_read_once_the_run_stops_polling)
{
    // With the ring empty and the run already stopped, the read returns 0 without waiting.
    input_run_state = 0;
    EXPECT_EQ(dev_read(), 0);
}

// Bytes 8-55 are twelve big-endian 32-bit words; every 16-bit word of the block is big-endian.
TEST_F(spy_frame, long_blocks_are_cut_to_the_block_length_and_swapped)
{
    std::vector<char> block(40000);
    // i * 13 + 1 makes neighbouring bytes differ, so any swap or reversal shows in the
    // comparisons.
    for (size_t i = 0; i < block.size(); i++)
        block[i] = static_cast<char>(i * 13 + 1);
    ring_writer_put(w, block.data(), static_cast<int>(block.size()));
    testing::internal::CaptureStdout();
    // The 40000-byte block is cut to event_block_length, and a warning is printed.
    EXPECT_EQ(dev_read(), 32768);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Euroball online read: ***warning! input data block truncated: eventbuf too small\n");
    EXPECT_EQ(offset, 0);
    auto byte = [&](size_t i) { return static_cast<unsigned char>(buffer[i]); };
    auto sent = [&](size_t i) { return static_cast<unsigned char>(block[i]); };
    // A header word b0 b1 b2 b3 reversed and then swapped in pairs: b2 b3 b0 b1.
    EXPECT_EQ((std::vector<int>{byte(8), byte(9), byte(10), byte(11)}),
              (std::vector<int>{sent(10), sent(11), sent(8), sent(9)}));
    // Samples lie before the header words (0), just past them (56) and at the last word within the
    // cut length (32766).
    for (size_t i : {size_t{0}, size_t{56}, size_t{32766}})
        EXPECT_EQ((std::vector<int>{byte(i), byte(i + 1)}), (std::vector<int>{sent(i + 1), sent(i)})) << i;
}

TEST_F(spy_frame, a_block_shorter_than_its_header_is_swapped_within_its_length)
{
    // Only 10 of the 12 bytes are put. Bytes 10 and 11 of the buffer are preset to show that
    // nothing past the block's length is touched.
    ring_writer_put(w, "ABCDEFGHIJKL", 10);
    buffer[10] = 'x';
    buffer[11] = 'y';
    EXPECT_EQ(dev_read(), 10);
    // Every pair is swapped, bytes 8-9 included, since a 10-byte block holds no whole header word.
    EXPECT_EQ(std::string(buffer.data(), 12), "BADCFEHGJIxy");
}

TEST_F(spy_frame, init_close_and_commands)
{
    setenv("SORTSLEEPTIME", "250", 1);
    // Init returns 1, takes the sleep interval from SORTSLEEPTIME, makes this a net handler and
    // records the greeting as the first message.
    EXPECT_EQ(spy_handler_init(flavour), 1);
    unsetenv("SORTSLEEPTIME");
    EXPECT_EQ(num_sleep_msec, 250);
    EXPECT_EQ(input_handler_type, NET_HANDLER);
    // A clean close returns 0. A failed close with 12 skipped blocks returns -1, and the
    // skipped-block message carries flag 1. Message 2 is not checked.
    EXPECT_EQ(spy_handler_closed(flavour, 1, 0, 0), 0);
    EXPECT_EQ(spy_handler_closed(flavour, 1, -1, 12), -1);
    const auto &m = test_host::messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].text, "Starting Euroball Net input handler ...\n");
    EXPECT_EQ(m[1].text, "Euroball stream 1: Closed\n");
    EXPECT_EQ(m[3].text, "Euroball stream 1: 12 blocks skipped: the writer overwrote them before they were read\n");
    EXPECT_EQ(m[3].flag, 1);

    struct command_case {
        int number;
        const char *message;
        bool takes_source;
        // Command 1 sets the block length. The cases show 16384 taken, while 0 and 40000 are
        // refused with a message and leave it at 32768.
        int length;
        // Command 2 sets the source only when takes_source is true.
        const char *source;
        const char *printed;
    };
    const command_case cases[] = {
        {1, "0", true, 32768, "", "Input handler command: Invalid block length\n"},
        {1, "40000", true, 32768, "", "Input handler command: Invalid block length\n"},
        {1, "16384", true, 16384, "", ""},
        {2, "daq1 daq2", false, 32768, "", ""},
        {2, "daq1 daq2", true, 32768, "daq1 daq2", ""},
    };
    for (const command_case &c : cases) {
        // Both globals are set back before each case, so an earlier case cannot decide what this
        // one sees.
        event_block_length = 32768;
        spysource[0] = '\0';
        std::string text = c.message;
        testing::internal::CaptureStdout();
        // Every command returns 1, even one whose length is refused.
        EXPECT_EQ(spy_handler_command(c.number, text.data(), c.takes_source), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(event_block_length, c.length);
        EXPECT_STREQ(spysource, c.source);
    }
}

} // namespace
