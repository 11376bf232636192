// tags_online over a ring in a scratch directory: the open discards what the ring already holds
// (at most one ringful), and a TAGS block put after it is read, swapped and translated.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "eurogam_events.h"
#include "plugin_loader.h"
#include "ring_writer.h"
#include "spy_ring.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

// SetUp points TARVIK_SPY_DIR at the scratch directory and opens the ring there for writing before
// the plug-in's init, so the ring exists when a test calls open. The configuration defines module
// VSN 3 with base group 10 and 12 data bits.
struct tags_online : ::testing::Test {
    input_plugin p = load_input_plugin("tags_online");
    temp_dir dir;
    ring_writer w;
    std::vector<char> buffer = std::vector<char>(TARVIK_MAX_BLOCK_LENGTH);

    void SetUp() override
    {
        // Every later call needs the loaded plug-in, so SetUp stops here if loading failed.
        ASSERT_TRUE(p.handle && p.error.empty()) << p.error;
        test_host::reset();
        test_host::set_basedir(dir.path.string());
        setenv("TARVIK_SPY_DIR", dir.path.c_str(), 1);
        dir.write(".tarvik.cf", "module adc 3 0 16 12 10\n");
        std::string error;
        ASSERT_TRUE(ring_writer_open(w, spy_ring_path(1), error)) << error;
        EXPECT_EQ(p.init(), 1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(p.translator_init(), 0);
        // The init message is captured only to keep it out of the test output.
        testing::internal::GetCapturedStdout();
    }
    void TearDown() override { ring_writer_close(w); }

    // An on-line block: a zero head of 56 bytes, then the words big-endian.
    void put(const std::vector<uint16_t> &words)
    {
        // The 56-byte head counts in the length that read returns: seven words come back as 56 +
        // 14 bytes.
        std::string b(56, '\0');
        for (uint16_t v : words) {
            b += static_cast<char>(v >> 8);
            b += static_cast<char>(v & 0xFF);
        }
        ring_writer_put(w, b.data(), static_cast<int>(b.size()));
    }

    std::string open_said()
    {
        testing::internal::CaptureStdout();
        EXPECT_EQ(p.open(1), 0);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(tags_online, the_open_discards_waiting_blocks_then_new_ones_are_sorted)
{
    for (int i = 0; i < 3; i++)
        put({0xFFFF, 0x8803, 0x1001});
    // A nonzero value is set so the open's reset to 0 can be seen.
    test_host::control().input[0].data_record.start_block = 7;
    EXPECT_EQ(open_said(), "Input: Opening online connection, flushed 3 buffers\n");
    EXPECT_EQ(test_host::control().input[0].data_record.start_block, 0);

    // Module 3, type 0: two data words (header bits 11-14), sub-address above the 12 data bits.
    put({0xFFFF, 0x9003, 0x1005, 0x2007, 0xFFFF, 0x8803, 0xF00A});
    // With the run state at 0, the read after the ring empties returns 0.
    input_run_state = 0;
    int offset = -1;
    int n = p.read(1, buffer.data(), &offset);
    ASSERT_EQ(n, 56 + 14);
    test_host::queue_read_block(buffer.data(), offset, n);
    std::vector<uint16_t> out(1000 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    int bytes = p.translate(1, out.data(), out.data() + 1000);
    datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
    std::vector<datagen::eurogam_event> want = {{{11, {5}}, {12, {7}}}, {{25, {10}}}};
    EXPECT_EQ(o.events, want);
    EXPECT_EQ(p.read(1, buffer.data(), &offset), 0) << "the ring is empty and the run stopped";
    EXPECT_EQ(p.close(1, 0), 0);
    EXPECT_EQ(test_host::messages().back().text, "TAGS stream 1: Closed\n");
}

TEST_F(tags_online, a_full_ring_is_discarded_whole)
{
    for (int i = 0; i < 63; i++)
        put({0xFFFF, 0x8803, 0x1001});
    // Sixty-three blocks fill the ring, and the open discards all of them.
    EXPECT_EQ(open_said(), "Input: Opening online connection, flushed 63 buffers\n");
    p.close(1, 0);
}

TEST_F(tags_online, a_missing_ring_fails_the_open)
{
    // The writer is closed and the ring file removed, so open finds no ring. stderr is captured
    // only to keep it out of the test output.
    ring_writer_close(w);
    std::remove(spy_ring_path(1).c_str());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_LT(p.open(1), 0);
    std::string said = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Input: Opening online connection ffffffff\n");
}

} // namespace
