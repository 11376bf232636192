// The Yale translator on blocks served by the test host: every module kind, the skipped words,
// the end of an event, pairs, bad module numbers, modules cut by the block's end; and the check
// of a tape block's byte count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "cf_path.h"
#include "eurogam_events.h"
#include "tarvikinput.h"
#include "tarvikstats.h"
#include "temp_dir.h"
#include "test_host.h"
#include "yale_block.h"
#include "yale_translator.h"

namespace {

using words = std::vector<uint16_t>;
using datagen::eurogam_event;
using channels = std::vector<std::pair<int, int>>; // (sub-address, value)

// VSN 0-6: the count in bits 11-14 (16 written as 0), data words sa << 11 | value.
words low_module(int vsn, const channels &data)
{
    // The header word has bit 15 set, the count in bits 11-14 and the VSN in the low bits; masking
    // the size with 0xF writes 16 items as 0. For example, VSN 3 with two channels gives 0x8000 |
    // 2 << 11 | 3 = 0x9003.
    words w{static_cast<uint16_t>(0x8000 | (data.size() & 0xF) << 11 | vsn)};
    for (auto [sa, value] : data)
        w.push_back(static_cast<uint16_t>(sa << 11 | value));
    return w;
}

// VSN 7-14: the count in bits 8-11 (8 written as 0), a word that is skipped, data words
// sa << 12 | value. The skipped word would land in item 1 of module 7 if it were decoded.
words high_module(int vsn, const channels &data)
{
    // For example, VSN 7 with two channels gives 0x8000 | 2 << 8 | 7 = 0x8207, followed by the
    // word 0x1777.
    words w{static_cast<uint16_t>(0x8000 | (data.size() & 0xF) << 8 | vsn), 0x1777};
    for (auto [sa, value] : data)
        w.push_back(static_cast<uint16_t>(sa << 12 | value));
    return w;
}

// Module 24 has a fixed header 0x8018 and exactly two data words, which the expected events show
// under group 255.
words module24(uint16_t a, uint16_t b)
{
    return {0x8018, a, b};
}

// Joins several word lists into one block, in the order given.
words cat(std::initializer_list<words> parts)
{
    words w;
    for (const words &p : parts)
        w.insert(w.end(), p.begin(), p.end());
    return w;
}

// Group 1 from module 0, group 3 from module 3, group 4 from module 2, group 20 (above 16, four
// pairs) from module 7, group 6 takes module 0's sub-address 0, which is never read.
const char *const wiring = "group 1 0:1 0:2 0:3 0:4\n"
                           "group 3 3:0 3:1\n"
                           "group 4 2:1 2:2\n"
                           "group 20 7:0 7:1 7:2 7:3 7:4 7:5 7:6 7:7\n"
                           "group 6 0:0 0:5\n";

// One scenario: the blocks queued in order, the events expected from all output areas, and the
// goodevents and badevents counts afterwards.
struct yale_case {
    const char *what;
    std::vector<words> blocks;
    std::vector<eurogam_event> expected;
    int good, bad;
};

// Fills all 16 sub-addresses of a low module with values 0x100 + sa; with 16 items, the header's
// count field is 0.
channels sixteen()
{
    channels c;
    for (int sa = 0; sa < 16; sa++)
        c.push_back({sa, 0x100 + sa});
    return c;
}

// In the expectations, items pair up in twos, and the first word of pair k carries k << 12. Pair 1
// of value 100 becomes 0x1064, and item 4 of group 20 becomes 0x2005. A pair whose second item was
// not read is left out, so group 1 with only items 2 and 3 gives {0x1064, 200}.
const yale_case cases[] = {
    {"one event ending at the block's end",
     {cat({low_module(0, {{1, 100}, {2, 200}}), low_module(3, {{0, 50}, {1, 60}})})},
     {{{1, {100, 200}}, {3, {50, 60}}}},
     1, 0},
    {"words before the first header are skipped",
     {cat({{0x0001, 0x7FFF}, low_module(3, {{0, 5}, {1, 6}})})},
     {{{3, {5, 6}}}},
     1, 0},
    {"modules 0, 3, 7, then 2 begins the next event",
     {cat({low_module(0, {{1, 1}, {2, 2}}), low_module(3, {{0, 3}, {1, 4}}), high_module(7, {{0, 5}, {1, 6}}),
           low_module(2, {{1, 7}, {2, 8}})})},
     {{{1, {1, 2}}, {3, {3, 4}}, {20, {5, 6}}}, {{4, {7, 8}}}},
     2, 0},
    {"before a start module the order is free",
     {cat({low_module(3, {{0, 3}, {1, 4}}), low_module(2, {{1, 7}, {2, 8}})})},
     {{{3, {3, 4}}, {4, {7, 8}}}},
     1, 0},
    {"module 24 after module 24 begins the next event",
     {cat({module24(0x1234, 0xFFFF), module24(3, 4)})},
     {{{255, {0x1234, 0xFFFF}}}, {{255, {3, 4}}}},
     2, 0},
    {"module 24 ends the event; its group comes first",
     {cat({low_module(0, {{1, 1}, {2, 2}}), module24(7, 8), low_module(3, {{0, 5}, {1, 6}})})},
     {{{255, {7, 8}}, {1, {1, 2}}}, {{3, {5, 6}}}},
     2, 0},
    {"pair with time 0 suppressed, pair 1 tagged",
     {low_module(0, {{1, 100}, {3, 100}, {4, 200}})},
     {{{1, {0x1064, 200}}}},
     1, 0},
    {"two pairs", {low_module(0, {{1, 1}, {2, 2}, {3, 3}, {4, 4}})}, {{{1, {1, 2, 0x1003, 4}}}}, 1, 0},
    {"module 0 sub-address 0 is ignored", {low_module(0, {{0, 11}, {5, 12}})}, {}, 0, 1},
    {"event without groups is bad", {low_module(3, {{5, 9}})}, {}, 0, 1},
    {"values keep 11 and 12 bits", {cat({low_module(3, {{0, 0x7FF}, {1, 0x400}}), high_module(7, {{0, 0xFFF}, {1, 0xABC}})})},
     {{{3, {0x7FF, 0x400}}, {20, {0xFFF, 0xABC}}}},
     1, 0},
    {"count 0 is 16 words for VSN 0-6", {low_module(0, sixteen())}, {{{1, {0x101, 0x102, 0x1103, 0x104}}}}, 1, 0},
    {"count 0 is 8 words for VSN 7-14",
     {high_module(7, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}, {7, 8}})},
     {{{20, {1, 2, 0x1003, 4, 0x2005, 6, 0x3007, 8}}}},
     1, 0},
    {"bad VSN drops the event and the rest of the block",
     {cat({low_module(0, {{1, 5}, {2, 6}}), {0x8014, 0x0001}, low_module(3, {{0, 1}, {1, 2}})}),
      low_module(3, {{0, 7}, {1, 8}})},
     {{{3, {7, 8}}}},
     1, 1},
    {"module cut by the block's end drops the event uncounted",
     {cat({low_module(0, {{1, 1}, {2, 2}}), {0x9003, 0x0805}}), low_module(3, {{0, 7}, {1, 8}})},
     {{{3, {7, 8}}}},
     1, 0},
    {"module 7 cut after its skipped word",
     {cat({low_module(0, {{1, 1}, {2, 2}}), {0x8107, 0x1777}}), low_module(3, {{0, 7}, {1, 8}})},
     {{{3, {7, 8}}}},
     1, 0},
    {"module 24 cut by the block's end",
     {cat({low_module(0, {{1, 1}, {2, 2}}), {0x8018, 5}}), low_module(3, {{0, 7}, {1, 8}})},
     {{{3, {7, 8}}}},
     1, 0},
    {"group above 16 keeps no items of an earlier event",
     {cat({low_module(0, {{1, 1}, {2, 2}}), high_module(7, {{4, 30}, {5, 40}})}),
      cat({low_module(0, {{1, 1}, {2, 2}}), high_module(7, {{0, 10}, {1, 20}})})},
     {{{1, {1, 2}}, {20, {0x2000 | 30, 40}}}, {{1, {1, 2}}, {20, {10, 20}}}},
     2, 0},
};

// SetUp writes the wiring, points the config at it, runs translator_init and requires its exact
// success message. Init runs once per test, while the case loop resets only the host.
struct yale_translator : ::testing::Test {
    temp_dir dir;

    void SetUp() override
    {
        test_host::reset();
        dir.write(".tarvik.cf", wiring);
        build_cf_file(dir.path.c_str());
        testing::internal::CaptureStdout();
        int rc = yale::translator_init();
        std::string shown = testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(shown, "Yale format translator init completed ...\n");
    }

    // Translates everything queued, checking each output area.
    std::vector<eurogam_event> translate_all()
    {
        std::vector<eurogam_event> events;
        for (;;) {
            // The area has 64 spare words before the write point, and room after it for the
            // largest translated event plus the terminator. translate is given the area's start
            // and a point 64 words in, and the bytes it returns are unpacked from the area's
            // start.
            words out(64 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
            int bytes = yale::translate(1, out.data(), out.data() + 64);
            // A zero or negative return ends the loop once the queued blocks are used up; the next
            // test shows that the fetch result is passed back as is.
            if (bytes <= 0)
                return events;
            datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
            // Every output area must unpack without error and end with the terminator before its
            // events count.
            EXPECT_TRUE(o.error.empty() && o.terminated) << o.error;
            events.insert(events.end(), o.events.begin(), o.events.end());
        }
    }
};

TEST_F(yale_translator, cases)
{
    for (const yale_case &c : cases) {
        // Each case queues its own blocks on an emptied host. The good and bad counts are compared
        // per case, so they must start from zero for each.
        test_host::reset();
        for (const words &b : c.blocks)
            test_host::queue_block(b);
        EXPECT_EQ(translate_all(), c.expected) << c.what;
        EXPECT_EQ(goodevents, c.good) << c.what;
        EXPECT_EQ(badevents, c.bad) << c.what;
    }
}

// set_end_result makes the exhausted host return -1, and translate must hand back that same value.
TEST_F(yale_translator, exhausted_input_returns_the_fetch_result)
{
    test_host::set_end_result(-1);
    words out(16 + TARVIK_MAX_TRANSLATED_EVENT_WORDS);
    EXPECT_EQ(yale::translate(1, out.data(), out.data() + 16), -1);
}

// A record: the 24-byte header with nbytes, then data words, all big-endian as on tape.
std::vector<char> tape_record(int32_t nbytes, const words &data)
{
    // Bytes 20-23 hold nbytes, most significant byte first, so nbytes 8 gives 00 00 00 08. The
    // data words follow from byte 24, high byte first.
    std::vector<char> r(24);
    for (int i = 0; i < 4; i++)
        r[20 + static_cast<size_t>(i)] = static_cast<char>(nbytes >> (24 - 8 * i));
    for (uint16_t w : data) {
        r.push_back(static_cast<char>(w >> 8));
        r.push_back(static_cast<char>(w & 0xFF));
    }
    return r;
}

TEST(yale_block, data_length_and_order)
{
    struct {
        const char *what;
        int32_t nbytes;
        int nwords;
        int expected;
    } const cases[] = {
        {"count not set: what was read", 0, 10, 20},
        {"count within the record", 8, 10, 8},
        {"count equal to the record", 20, 10, 20},
        {"count past the record: skipped", 22, 10, -1},
        {"count of 16384 is not a count", 16384, 10, 20},
        {"negative count is not a count", -4, 10, 20},
        {"record over 16384 bytes counts as 16384", 0, 9000, 16384 - 24},
    };
    // The expected results show how nbytes is read. A count of 0, 16384 or below zero falls back
    // to what was read (20 bytes for 10 words), and a count past the record gives -1. A record of
    // 9000 words is clipped to 16384 - 24 = 16360 data bytes.
    for (const auto &c : cases) {
        words data;
        for (int i = 0; i < c.nwords; i++)
            data.push_back(static_cast<uint16_t>(0x8100 + i));
        std::vector<char> r = tape_record(c.nbytes, data);
        EXPECT_EQ(yale::block_data_length(r.data(), static_cast<int>(r.size())), c.expected) << c.what;
        // The call also puts the data in host order: the second data word, at byte 26, must read
        // 0x8101 as a native uint16_t.
        uint16_t second;
        std::memcpy(&second, r.data() + 26, 2);
        EXPECT_EQ(second, 0x8101) << c.what;
    }
    // A record shorter than the 24-byte header yields no data: 0.
    std::vector<char> short_record(20, 'x');
    EXPECT_EQ(yale::block_data_length(short_record.data(), 20), 0);
}

} // namespace
