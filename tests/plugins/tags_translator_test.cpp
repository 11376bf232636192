// The TAGS translator on blocks served by the test host: every pattern type, module and group
// mode, the events it drops and counts, events cut off by their block and the common frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cf_path.h"
#include "run_files.h"
#include "tags_translator.h"
#include "tarvikinput.h"
#include "tarvikstats.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

using datagen::tags_events;
using datagen::tags_module;
using datagen::words;

// Joins word lists in order, so extra words can be put before, between or after generated modules.
words cat(std::initializer_list<words> parts)
{
    words w;
    for (const words &p : parts)
        w.insert(w.end(), p.begin(), p.end());
    return w;
}

// Frames each event as 0xFFFF, then its length in bytes counting the two frame words, then its
// words; a non-empty list ends with 0xFFFF 0x0000. For {0x410A, 0x0001} the length is (2 + 2) × 2
// = 8.
words eurogam(const std::vector<words> &events)
{
    words w;
    for (const words &e : events) {
        w.insert(w.end(), {0xFFFF, static_cast<uint16_t>((e.size() + 2) * 2)});
        w.insert(w.end(), e.begin(), e.end());
    }
    if (!events.empty())
        w.insert(w.end(), {0xFFFF, 0x0000});
    return w;
}

// The blocks are queued in order and translated in one call. good and bad are the values expected
// in goodevents and badevents afterwards.
struct tags_case {
    const char *what;
    std::vector<words> blocks;
    std::vector<words> expected;   // the groups of each translated event
    int good, bad;
};

struct tags_translator : ::testing::Test {
    temp_dir dir;

    // Each call writes a new .tarvik.cf and runs the full init, so a case starts from freshly
    // filled tables.
    void configure(const std::string &text)
    {
        dir.write(".tarvik.cf", text);
        build_cf_file(dir.path.c_str());
        testing::internal::CaptureStdout();
        int rc = tags_translator_init();
        std::string shown = testing::internal::GetCapturedStdout();
        ASSERT_EQ(rc, 0) << shown;
    }

    words translate(int limit, int *rc = nullptr)
    {
        // The translator can pass limit by up to one event, as the outend test shows. The buffer
        // therefore holds limit plus the largest translated event and the terminator.
        words out(static_cast<size_t>(limit + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS));
        int bytes = tags_translate(1, out.data(), out.data() + limit);
        if (rc)
            *rc = bytes;
        // A result of 0 or below gives an empty list, so the host's -1 at the end of input
        // compares as no words.
        out.resize(bytes > 0 ? static_cast<size_t>(bytes / 2) : 0);
        return out;
    }

    void run_cases(const std::string &config, const std::vector<tags_case> &cases)
    {
        for (const tags_case &c : cases) {
            SCOPED_TRACE(c.what);
            // The counters are checked per case, so the host is reset and the configuration read
            // again before each case.
            test_host::reset();
            configure(config);
            for (const words &b : c.blocks)
                test_host::queue_block(b);
            // 1 << 16 words leaves room for every case in one call.
            EXPECT_EQ(translate(1 << 16), eurogam(c.expected));
            EXPECT_EQ(goodevents, c.good);
            EXPECT_EQ(badevents, c.bad);
            EXPECT_EQ(badblocks, 0);
        }
    }
};

// Base groups 10 to 60 and 250 belong to VSNs 3 to 9. Module none has no channels, and VSN 8's
// high base group pushes its upper channels past 255.
const char *const module_config = "module adc 3 0 16 12 10\n"
                                  "module p1 4 1 16 12 20\n"
                                  "module hit 5 2 3 16 30\n"
                                  "module t3 6 3 14 16 40\n"
                                  "module t4 7 4 2 16 50\n"
                                  "module none 9 0 0 12 60\n"
                                  "module high 8 0 16 12 250\n";

// Each group is base group plus channel. For type 0, 0x2ABC has channel 2 above its 12 data bits,
// giving group 12 (0x410C) with data 0xABC; 0x0001 gives group 10. Type 2 with three channels
// writes groups 32, 31 and 30, and pattern 0x0005 keeps words 0 and 2. Type 3 gives groups 40 to
// 53, and type 4 gives groups 50 and 51. VSN 8's channel 10 is group 260 and takes the 0x8001
// form, while channel 4 stays 0x41FE for group 254.
const std::vector<tags_case> module_cases = {
    {"type 0: the count in bits 11-14, channel above the data bits",
     {tags_events({tags_module(3, {0x2ABC, 0x0001})})}, {{0x410C, 0x0ABC, 0x410A, 0x0001}}, 1, 0},
    {"type 1: the count in bits 8-11, the pattern word read and ignored",
     {tags_events({tags_module(4, {0x1005}, 1, 0xFFFF)})}, {{0x4115, 0x0005}}, 1, 0},
    {"type 2: channels count down, words whose pattern bit is clear become 0",
     {tags_events({tags_module(5, {0x111, 0x222, 0x333}, 2, 0x0005)})},
     {{0x4120, 0x111, 0x411F, 0x0000, 0x411E, 0x333}}, 1, 0},
    {"type 3: fourteen whole words after the pattern, channels by position",
     {tags_events({tags_module(6, {0xF001, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xF00D}, 3, 0x0000)})},
     {{0x4128, 0xF001, 0x4129, 1, 0x412A, 2, 0x412B, 3, 0x412C, 4, 0x412D, 5, 0x412E, 6, 0x412F, 7,
       0x4130, 8, 0x4131, 9, 0x4132, 10, 0x4133, 11, 0x4134, 12, 0x4135, 0xF00D}}, 1, 0},
    {"type 4: exactly two whole words, channels 0 and 1, then the next header",
     {tags_events({cat({{0x8007, 0xFFF0, 0x8001}, tags_module(3, {0x0002})})})},
     {{0x4132, 0xFFF0, 0x4133, 0x8001, 0x410A, 0x0002}}, 1, 0},
    {"groups above 255 take the extended header",
     {tags_events({tags_module(8, {0xA001, 0x4002})})}, {{0x8001, 260, 0x0001, 0x0000, 0x4100 | 254, 0x0002}}, 1, 0},
    {"two markers in a row produce nothing and are not counted",
     {cat({{0xFFFF}, tags_events({tags_module(3, {0x0001})})})}, {{0x410A, 0x0001}}, 1, 0},
    {"words before the first marker are skipped, across blocks",
     {words{0x1234, 0x8003}, cat({{0x0000}, tags_events({tags_module(3, {0x0002})})})}, {{0x410A, 0x0002}}, 1, 0},
    {"a header of an undefined module is passed over",
     {tags_events({cat({{0x8009}, tags_module(3, {0x0003})})})}, {{0x410A, 0x0003}}, 1, 0},
    {"an event of undefined module headers only is counted as bad",
     {tags_events({{0x8009, 0x80AA}, tags_module(3, {0x0004})})}, {{0x410A, 0x0004}}, 1, 1},
    {"a header 0x8000 drops the event and counts it",
     {tags_events({cat({tags_module(3, {0x0001}), {0x8000}, tags_module(3, {0x0002})}), tags_module(3, {0x0005})})},
     {{0x410A, 0x0005}}, 1, 1},
    {"a word without bit 15 where a header belongs drops the event and counts it",
     {tags_events({cat({tags_module(3, {0x0001}), {0x0042}, tags_module(3, {0x0002})}), tags_module(3, {0x0006})})},
     {{0x410A, 0x0006}}, 1, 1},
    {"an event ends at its block's end when its last module is whole",
     {tags_events({tags_module(3, {0x0001})}), tags_events({tags_module(3, {0x0002})})},
     {{0x410A, 0x0001}, {0x410A, 0x0002}}, 2, 0},
    {"a module whose data words run past the block is counted, not read from the next block",
     {tags_events({tags_module(3, {0x0001, 0x1002}, 0, 0, 4)}), tags_events({tags_module(3, {0x0007})})},
     {{0x410A, 0x0007}}, 1, 1},
    {"a module whose pattern word lies past the block is counted",
     {cat({{0xFFFF}, {0x8104}}), tags_events({tags_module(3, {0x0008})})}, {{0x410A, 0x0008}}, 1, 1},
};

TEST_F(tags_translator, module_mode)
{
    run_cases(module_config, module_cases);
}

// Groups 7 and 8 share module 3's channels 0 to 4, and group 9 holds the three channels of the
// type 2 module.
const char *const group_config = "module adc 3 0 16 12 10\n"
                                 "module hit 5 2 3 16 30\n"
                                 "group 7 3:0 3:1 3:2\n"
                                 "group 8 3:3 3:4\n"
                                 "group 9 5:0 5:1 5:2\n";

// The header's second nibble is the item count: 3 for group 7 and 2 for group 8. Items sit in
// channel order. 0x1055 is channel 1, item 1 of group 7. 0x4011 is channel 4, item 1 of group 8,
// with a pad word after the two items. In the order case, 0x3001 opens group 8 first, and the
// second channel 0 word overwrites the first. For type 2 with pattern 0x0006, word 1 is channel 1
// and word 2 is channel 0, so group 9 reads 0x333, 0x222, 0.
const std::vector<tags_case> group_cases = {
    {"three items, one hit: three words, no pad",
     {tags_events({tags_module(3, {0x1055})})}, {{0x4307, 0x0000, 0x0055, 0x0000}}, 1, 0},
    {"two items: a pad word",
     {tags_events({tags_module(3, {0x4011})})}, {{0x4208, 0x0000, 0x0011, 0x0000}}, 1, 0},
    {"groups in order of first hit; a later hit overwrites",
     {tags_events({tags_module(3, {0x3001, 0x0002, 0x0003})})},
     {{0x4208, 0x0001, 0x0000, 0x0000, 0x4307, 0x0003, 0x0000, 0x0000}}, 1, 0},
    {"item slots are cleared between events",
     {tags_events({tags_module(3, {0x0001, 0x1002}), tags_module(3, {0x1003})})},
     {{0x4307, 0x0001, 0x0002, 0x0000}, {0x4307, 0x0000, 0x0003, 0x0000}}, 2, 0},
    {"a type 2 module: word i is channel nadcs - 1 - i, kept when pattern bit i is set",
     {tags_events({tags_module(5, {0x111, 0x222, 0x333}, 2, 0x0006)})}, {{0x4309, 0x333, 0x222, 0x0000}}, 1, 0},
    {"channels without a group are dropped; an event of only such channels is counted as bad",
     {tags_events({tags_module(3, {0xF001}), tags_module(3, {0xF002, 0x2003})})},
     {{0x4307, 0x0000, 0x0000, 0x0003}}, 1, 1},
};

TEST_F(tags_translator, group_mode)
{
    run_cases(group_config, group_cases);
}

// Module mode writes two words or more per data word, so an event of many modules up to its next
// marker can outgrow the room the host leaves for one event after outend.
TEST_F(tags_translator, an_event_too_long_for_the_output_area_is_counted_not_written_past_it)
{
    // Six hundred modules of 15 data words each give at least 18000 output words for one event.
    // With a limit of 16 the event is counted as bad, and the next event is still translated.
    test_host::reset();
    configure(module_config);
    words data(15, 0x0001);
    words event;
    for (int m = 0; m < 600; m++) {
        words mod = tags_module(3, data);
        event.insert(event.end(), mod.begin(), mod.end());
    }
    test_host::queue_block(tags_events({event, tags_module(3, {0x0009})}));
    EXPECT_EQ(translate(16), eurogam({{0x410A, 0x0009}}));
    EXPECT_EQ(badevents, 1);
    EXPECT_EQ(goodevents, 1);
}

TEST_F(tags_translator, stops_past_outend_and_returns_the_hosts_result_when_input_ends)
{
    test_host::reset();
    configure(module_config);
    test_host::queue_block(tags_events({tags_module(3, {1, 2}), tags_module(3, {3}), tags_module(3, {4})}));
    int rc = 0;
    // The first event writes 6 words, below the limit of 7, so the second is written too, reaching
    // 10 words, before the call stops. With the 2-word terminator that is 12 words, or 24 bytes;
    // the third event waits for the next call.
    EXPECT_EQ(translate(7, &rc), eurogam({{0x410A, 1, 0x410A, 2}, {0x410A, 3}}));
    EXPECT_EQ(rc, 2 * (6 + 4 + 2));
    EXPECT_EQ(translate(7), eurogam({{0x410A, 4}}));
    // With the queue empty, the translator returns whatever the host gives at the end of input,
    // here -1.
    test_host::set_end_result(-1);
    EXPECT_EQ(translate(7, &rc), words{});
    EXPECT_EQ(rc, -1);
    // The counters add up over all three calls.
    EXPECT_EQ(goodevents, 3);
}

} // namespace
