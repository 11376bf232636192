// The Gammasphere translator on blocks served by the test host: every item kind, the header
// limits, separators, the end-of-block marker, events cut by the block's end and every way an
// event can name a group twice or one the event format cannot carry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "eurogam_events.h"
#include "gsphere_events.h"
#include "gsphere_reads.h"
#include "gsphere_translator.h"
#include "tarvikinput.h"
#include "tarvikstats.h"
#include "test_host.h"

namespace {

using words = std::vector<uint16_t>;
using datagen::eurogam_event;
using datagen::eurogam_group;

// Joins the word lists end to end, so one block can hold junk words, separators or bare header
// words between whole events.
words cat(std::initializer_list<words> parts)
{
    words w;
    for (const words &p : parts)
        w.insert(w.end(), p.begin(), p.end());
    return w;
}

// Builds n pairs of words (d, 100 + d) for d from 1 to n, each pair with a different first word;
// twenty_ge(21) differs from twenty_ge(20) only by the pair (21, 121), which isolates the fold
// limit.
words twenty_ge(int n)
{
    words w;
    for (int d = 1; d <= n; d++) {
        w.push_back(static_cast<uint16_t>(d));
        w.push_back(static_cast<uint16_t>(100 + d));
    }
    return w;
}

// Events used by several cases: a block is filled with raw(event) and compared with
// translated(event).
const gs_event ge2{{1005, 500, 12, 600}};
const gs_event all_kinds{{2110, 900}, {3, 1234}, {7, 4321}, {11, 22, 33}, 2};
const gs_event proton_only{{}, {3, 50}};

// A case's blocks are queued in order; expected holds every event from all its blocks, and good
// and bad are the host's goodevents and badevents after all the blocks are translated.
struct gs_case {
    const char *what;
    std::vector<words> blocks;
    std::vector<eurogam_event> expected;
    int good, bad;
};

// A case whose raw events outnumber its good ones shows a refused event. For example, in "clean
// fold 21 refused" the fold-21 event is counted bad and only the proton event after it in the same
// block is translated.
const gs_case cases[] = {
    {"two germanium items", {raw(ge2)}, {translated(ge2)}, 1, 0},
    {"every item kind", {raw(all_kinds)}, {translated(all_kinds)}, 1, 0},
    {"junk before the first event, 0xBBBB separator",
     {cat({{0x1234, 0x0001, 0x7FFF}, raw({{5, 1}, {}, {}, {}, 0, 0xBBBB})})},
     {translated({{5, 1}})}, 1, 0},
    {"a word count of 0 ends the block's events",
     {cat({raw(ge2), {0xFFFF, 0x0000}, raw(all_kinds)}), raw(proton_only)},
     {translated(ge2), translated(proton_only)}, 2, 0},
    {"clean fold 20 accepted", {raw({twenty_ge(20)})}, {translated({twenty_ge(20)})}, 1, 0},
    {"clean fold 21 refused", {cat({raw({twenty_ge(21)}), raw(proton_only)})}, {translated(proton_only)}, 1, 1},
    {"word count 128 accepted, 129 refused",
     {cat({raw({{5, 1}, {}, {}, {}, 0, 0xFFFF, 128}), raw({{6, 1}, {}, {}, {}, 0, 0xFFFF, 129})})},
     {translated({{5, 1}})}, 1, 1},
    {"the same germanium detector twice", {cat({raw({{1005, 1, 5, 2}}), raw(proton_only)})}, {translated(proton_only)}, 1, 1},
    {"germanium group 300 does not fit", {raw({{1300, 1}})}, {}, 0, 1},
    {"proton on 134 would be the trigger group 255", {raw({{}, {134, 1}})}, {}, 0, 1},
    {"proton on 133 is group 254", {raw({{}, {133, 1}})}, {translated({{}, {133, 1}})}, 1, 0},
    {"proton on 133 with the mass analyser", {raw({{}, {133, 1}, {}, {1, 2, 3}})}, {}, 0, 1},
    {"germanium 254 with the mass analyser", {raw({{1254, 9}, {}, {}, {1, 2, 3}})}, {}, 0, 1},
    {"alpha group 1023 accepted, 1024 refused",
     {cat({raw({{}, {}, {767, 5}}), raw({{}, {}, {768, 5}})})},
     {translated({{}, {}, {767, 5}})}, 1, 1},
    {"items cut by the block's end", {cat({raw(proton_only), words{0xFFFF, 10, 2, 0, 0, 0, 1005}}), raw(ge2)},
     {translated(proton_only), translated(ge2)}, 2, 1},
    {"header cut by the block's end", {words{0xFFFF, 10, 2, 0}, raw(ge2)}, {translated(ge2)}, 1, 1},
    {"separator as the block's last word", {words{0x0001, 0xFFFF}, raw(ge2)}, {translated(ge2)}, 1, 0},
};

struct gsphere_translator : ::testing::Test {
    void SetUp() override { test_host::reset(); }

    // Calls translate until it returns zero or less. Each output must unpack with no error and end
    // with the terminator. The buffer holds 64 words plus room for one largest event and the
    // terminator past the end pointer at word 64, so an event begun before that pointer still
    // fits.
    std::vector<eurogam_event> translate_all()
    {
        std::vector<eurogam_event> events;
        for (;;) {
            words out(64 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
            int bytes = gsphere::translate(1, out.data(), out.data() + 64);
            if (bytes <= 0)
                return events;
            datagen::eurogam_output o = datagen::unpack_eurogam(out.data(), bytes);
            EXPECT_TRUE(o.error.empty() && o.terminated) << o.error;
            events.insert(events.end(), o.events.begin(), o.events.end());
        }
    }
};

TEST_F(gsphere_translator, cases)
{
    for (const gs_case &c : cases) {
        // SetUp runs once for the whole loop, so each case resets the host here; otherwise the
        // counters and leftover blocks would carry into the next case.
        test_host::reset();
        for (const words &b : c.blocks)
            test_host::queue_block(b);
        EXPECT_EQ(translate_all(), c.expected) << c.what;
        EXPECT_EQ(goodevents, c.good) << c.what;
        EXPECT_EQ(badevents, c.bad) << c.what;
    }
}

TEST_F(gsphere_translator, event_words)
{
    test_host::queue_block(raw(ge2));
    words out(64 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    // One call on a single ge2 block must yield exactly these 22 words, or 44 bytes.
    int bytes = gsphere::translate(1, out.data(), out.data() + 64);
    words expected{0xFFFF, 40, 0x48FF, 5, 2, 88, 77, 0, 0, 0, 0, 0, 0x4205, 1, 500, 0, 0x420C, 0, 600, 0, 0xFFFF, 0};
    ASSERT_EQ(bytes, static_cast<int>(expected.size() * 2));
    // The buffer is longer than the output, so it is cut to the expected length before the
    // whole-vector comparison.
    out.resize(expected.size());
    EXPECT_EQ(out, expected);
}

TEST_F(gsphere_translator, init_selects_the_prescan)
{
    devread = read_normal;
    // Init returns 2 and replaces the host's normal read with the prescan read.
    EXPECT_EQ(gsphere::translator_init(), 2);
    EXPECT_EQ(devread, read_prescan);
}

} // namespace
