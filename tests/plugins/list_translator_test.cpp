// The simple list translator on blocks served by the test host: every data word becomes the
// one-word group of its position, with the Xsys event framing's bad events and bad blocks.
#include <gtest/gtest.h>

#include <vector>

#include "list_translator.h"
#include "plugin_trace.h"
#include "run_files.h"
#include "tarvikinput.h"
#include "tarvikstats.h"
#include "test_host.h"

// Defined outside the anonymous namespace, so it has external linkage and other code linked into
// the test can name it.
const char variant[] = "Xsys";

namespace {

using datagen::words;
using datagen::xsys_event;

// Joins the word lists end to end, so one block can hold stray words or a bare header between
// whole events.
words cat(std::initializer_list<words> parts)
{
    words w;
    for (const words &p : parts)
        w.insert(w.end(), p.begin(), p.end());
    return w;
}

// The groups that the translator must write for these data words.
words groups_of(const words &data)
{
    words w;
    for (size_t i = 0; i < data.size(); i++) {
        int g = static_cast<int>(i) + 1;
        // Groups 1 to 255 take two words, 0x4100 | g and the data word. From group 256 on, each
        // takes four words: 0x8001, g, the data word and 0x0000. For example, the 256th data word
        // becomes {0x8001, 256, word, 0}.
        if (g <= 255)
            w.insert(w.end(), {static_cast<uint16_t>(0x4100 | g), data[i]});
        else
            w.insert(w.end(), {0x8001, static_cast<uint16_t>(g), data[i], 0x0000});
    }
    return w;
}

// Frames each event as 0xFFFF, its length in bytes counting the two frame words, then its groups.
// Three two-word groups give (6 + 2) * 2 = 16. A closing {0xFFFF, 0x0000} follows only when there
// is at least one event, so an empty expectation means empty output.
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

// Gives n words from `from` upward, so every data word, and hence every group it lands in, can be
// told apart.
words counting(int n, uint16_t from)
{
    words w;
    for (int i = 0; i < n; i++)
        w.push_back(static_cast<uint16_t>(from + i));
    return w;
}

struct list_case {
    const char *what;
    std::vector<words> blocks;
    std::vector<words> expected;   // the groups of each translated event
    // badblocks is the host's counter of refused blocks, kept apart from the bad events.
    int good, bad, badblocks;
};

// The 255/256 pair checks where the group form changes, and the 257 case shows the longest event
// being refused while the event after it in the same block is still translated.
const std::vector<list_case> list_cases = {
    {"three words, three one-word groups", {xsys_event({0x0123, 0x0456, 0x0789})},
     {{0x4101, 0x0123, 0x4102, 0x0456, 0x4103, 0x0789}}, 1, 0, 0},
    {"an event without data words yields nothing and is not counted",
     {cat({{0x0004, 0x8001}, xsys_event({0x0007})})}, {groups_of({0x0007})}, 1, 0, 0},
    {"the search skips words without bit 15 up to the next event, across blocks",
     {cat({{0x0001, 0x0002}, xsys_event({0x0011}), {0x0000, 0x0000}}), cat({{0x7777}, xsys_event({0x0022})})},
     {groups_of({0x0011}), groups_of({0x0022})}, 2, 0, 0},
    {"255 data words: groups 1 to 255", {xsys_event(counting(255, 1))}, {groups_of(counting(255, 1))}, 1, 0, 0},
    {"256 data words: the last is group 256 in an extended header", {xsys_event(counting(256, 1))},
     {groups_of(counting(256, 1))}, 1, 0, 0},
    {"257 data words (length 518) are counted as a bad event",
     {cat({xsys_event(counting(257, 0x0100)), xsys_event({0x0042})})}, {groups_of({0x0042})}, 1, 1, 0},
    {"an event whose length reaches past its block is counted as a bad event",
     {cat({{0x0020, 0x8001, 0x0001}}), xsys_event({0x0043})}, {groups_of({0x0043})}, 1, 1, 0},
    {"a block whose first event id is above 200 is refused",
     {xsys_event({0x0001}, 201), xsys_event({0x0002}, 200)}, {groups_of({0x0002})}, 1, 0, 1},
    {"a block too short for the block check is refused",
     {words{0x0004}, xsys_event({0x0003})}, {groups_of({0x0003})}, 1, 0, 1},
};

TEST(list_translator, translates_each_data_word_to_the_group_of_its_position)
{
    for (const list_case &c : list_cases) {
        SCOPED_TRACE(c.what);
        test_host::reset();
        for (const words &b : c.blocks)
            test_host::queue_block(b);
        // With 65536 words and the end pointer 20000 words in, every case's events fit in one
        // call. The output is cut to bytes / 2 words, or to nothing when the call returns zero or
        // less.
        words out(1 << 16);
        int bytes = list_translate(1, out.data(), out.data() + 20000);
        out.resize(bytes > 0 ? static_cast<size_t>(bytes / 2) : 0);
        EXPECT_EQ(out, eurogam(c.expected));
        EXPECT_EQ(goodevents, c.good);
        EXPECT_EQ(badevents, c.bad);
        EXPECT_EQ(badblocks, c.badblocks);
    }
}

TEST(list_translator, stops_past_outend_and_returns_the_hosts_result_when_input_ends)
{
    test_host::reset();
    test_host::queue_block(cat({xsys_event({1, 2}), xsys_event({3}), xsys_event({4})}));
    words out(10 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    // With the end pointer at word 7, the first event takes 2 + 4 = 6 words, which is still short
    // of 7, so the second is written too (4 words, ending at 10). The terminator then adds 2, for
    // 2 * 12 = 24 bytes. The third event waits for the next call.
    int bytes = list_translate(1, out.data(), out.data() + 7);
    EXPECT_EQ(bytes, 2 * (6 + 4 + 2));
    out.resize(static_cast<size_t>(bytes / 2));
    EXPECT_EQ(out, eurogam({groups_of({1, 2}), groups_of({3})}));
    // The remaining event gives 4 words plus the terminator, as the earlier calls already emptied
    // nothing else.
    bytes = list_translate(1, out.data(), out.data() + 7);
    EXPECT_EQ(bytes, 2 * (4 + 2));
    test_host::set_end_result(-1);
    // Once the input is used up, the call returns whatever end result the host was told to give.
    EXPECT_EQ(list_translate(1, out.data(), out.data() + 7), -1);
    EXPECT_EQ(goodevents, 3);
}

} // namespace
