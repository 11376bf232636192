// The Eurogam unpacker on hand-made blocks: what each event sets in groups[] and simples[], and
// which broken events are skipped and counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tarvik-unix.h"
#include "unpack.h"

namespace {

using words = std::vector<uint16_t>;

struct unpacked {
    std::vector<int> groups;      // groups_found, in event order
    std::vector<int> simples;
};

// Unpacks every event of the block; bad is the unpacker's count of broken events.
std::vector<unpacked> unpack_all(const words &block, int &bad)
{
    eurogam_unpack_init();
    tarvik::unpack_set_block(block.data(), block.size());
    std::vector<unpacked> out;
    while (eurogam_unpack()) {
        unpacked u;
        for (int i = 1; i <= groups_found[0]; i++)
            u.groups.push_back(groups_found[i]);
        for (int i = 1; i <= simples_found[0]; i++)
            u.simples.push_back(simples_found[i]);
        out.push_back(u);
        if (out.size() > 100)
            break;
    }
    bad = tarvik::unpack_badevents;
    return out;
}

words terminated(words w)
{
    w.push_back(0xFFFF);
    w.push_back(0x0000);
    return w;
}

struct unpack_case {
    const char *what;
    words block;
    std::vector<std::vector<int>> groups;   // per sound event
    int bad;
    std::vector<std::vector<int>> simples = {};   // per sound event; none given: no event holds one
};

class unpack_cases : public testing::TestWithParam<unpack_case> {};

TEST_P(unpack_cases, finds_the_groups_of_every_sound_event)
{
    const unpack_case &c = GetParam();
    int bad;
    std::vector<unpacked> got = unpack_all(c.block, bad);
    ASSERT_EQ(got.size(), c.groups.size()) << c.what;
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].groups, c.groups[i]) << c.what << " event " << i;
        // a group read a word short or long leaves a word that passes for a single parameter
        std::vector<int> simples = i < c.simples.size() ? c.simples[i] : std::vector<int>{};
        EXPECT_EQ(got[i].simples, simples) << c.what << " event " << i;
    }
    EXPECT_EQ(bad, c.bad) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    events, unpack_cases,
    testing::Values(
        // group 5 with one word: header and word, no pad; group 6 with two words and a pad
        unpack_case{"odd and even group lengths",
                    terminated({0xFFFF, 20, 0x4105, 111, 0x4206, 1, 2, 0, 0x4107, 9}), {{5, 6, 7}}, 0},
        unpack_case{"extended group",
                    terminated({0xFFFF, 16, 0x8003, 300, 1, 2, 3, 0}), {{300}}, 0},
        // two-word headers with one, two and three items, each but the two-item one padded
        unpack_case{"extended groups of every parity",
                    terminated({0xFFFF, 36, 0x8001, 256, 7, 0, 0x8002, 300, 1, 2, 0x8003, 1023, 1, 2, 3, 0,
                                0x0064, 9}),
                    {{256, 300, 1023}}, 0, {{100}}},
        unpack_case{"single parameters around groups",
                    terminated({0xFFFF, 24, 0x0FA0, 77, 0x4105, 111, 0x8002, 301, 8, 9, 0x0005, 6}),
                    {{5, 301}}, 0, {{4000, 5}}},
        unpack_case{"a repeated single parameter counts once",
                    terminated({0xFFFF, 12, 0x0FA0, 1, 0x0FA0, 2, 0xFFFF, 8, 0x0FA1, 3}), {{}, {}}, 0,
                    {{4000}, {4001}}},
        unpack_case{"two events", terminated({0xFFFF, 8, 0x4101, 5, 0xFFFF, 8, 0x4102, 6}), {{1}, {2}}, 0},
        unpack_case{"empty block is only the terminator", terminated({}), {}, 0},
        // the second event says 12 bytes but its group needs more
        unpack_case{"group running past the event",
                    terminated({0xFFFF, 8, 0x4101, 5, 0xFFFF, 12, 0x4403, 1, 2, 3, 0xFFFF, 8, 0x4104, 7}),
                    {{1}, {4}}, 1},
        unpack_case{"odd byte length", terminated({0xFFFF, 7, 0x4101, 5}), {}, 1},
        // an empty event is skipped, and the events after it are still read
        unpack_case{"length of the head only", terminated({0xFFFF, 4, 0xFFFF, 8, 0x4101, 5}), {{1}}, 1},
        unpack_case{"length shorter than the head", terminated({0xFFFF, 2, 0xFFFF, 8, 0x4101, 5}), {}, 1},
        unpack_case{"length past the block", {0xFFFF, 400, 0x4101, 5, 0xFFFF, 0}, {}, 1},
        unpack_case{"truncated event", {0xFFFF, 12, 0x4101}, {}, 1},
        unpack_case{"missing terminator", {0xFFFF, 8, 0x4101, 5, 0xFFFF, 8, 0x4102, 6}, {{1}}, 1},
        unpack_case{"no event marker", terminated({0x1234, 8, 0x4101, 5}), {}, 1},
        unpack_case{"header with both top bits", terminated({0xFFFF, 8, 0xC101, 5, 0xFFFF, 8, 0x4102, 6}),
                    {{2}}, 1},
        unpack_case{"extended group number past 1023", terminated({0xFFFF, 12, 0x8001, 1024, 7, 0}), {}, 1},
        unpack_case{"a repeated group counts once", terminated({0xFFFF, 12, 0x4101, 5, 0x4101, 6}), {{1}}, 0}));

TEST(unpack, points_at_the_header_words_in_the_block)
{
    words block = terminated({0xFFFF, 20, 0x0FA0, 77, 0x4105, 111, 0x8002, 301, 8, 9});
    void *tdc = nullptr;
    simples_addr[4000] = &tdc;
    eurogam_unpack_init();
    tarvik::unpack_set_block(block.data(), block.size());
    ASSERT_TRUE(eurogam_unpack());
    EXPECT_EQ(groups[5], &block[4]);
    EXPECT_EQ(groups[301], &block[6]);
    EXPECT_EQ(simples[4000], &block[2]);
    EXPECT_EQ(tdc, &block[2]);
    ASSERT_EQ(simples_found[0], 1);
    EXPECT_EQ(simples_found[1], 4000);
    // the generated structures read the words in host order, the group in the low byte
    EXPECT_EQ(static_cast<uint16_t *>(simples[4000])[1], 77);
    EXPECT_FALSE(eurogam_unpack());
    EXPECT_EQ(groups[5], nullptr);
    EXPECT_EQ(simples[4000], nullptr);
    EXPECT_EQ(tdc, nullptr);
    simples_addr[4000] = nullptr;
}

TEST(unpack, resets_only_what_the_previous_event_set)
{
    // A sortword placed at address 3000 keeps its pointer between events; an event word at
    // that address covers it for the one event.
    int sortword_storage = 0;
    void *mode = &sortword_storage;
    simples[3000] = mode;
    simples_addr[3000] = &mode;
    words block = terminated({0xFFFF, 8, 0x0BB8, 42, 0xFFFF, 8, 0x4101, 5});
    eurogam_unpack_init();
    tarvik::unpack_set_block(block.data(), block.size());
    ASSERT_TRUE(eurogam_unpack());
    EXPECT_EQ(simples[3000], &block[2]);
    ASSERT_TRUE(eurogam_unpack());
    EXPECT_EQ(simples[3000], &sortword_storage);
    EXPECT_EQ(mode, &sortword_storage);
    EXPECT_EQ(groups[1], &block[6]);
    simples[3000] = simples_addr[3000] = nullptr;
}

} // namespace

TEST(unpack, timestamp_records_fill_the_timestamps_of_one_event)
{
    // group 5 with two items; its timestamp record (two items, four words each), and a record
    // of group 300, which the index cannot hold apart from group 44 and is passed over
    words block = terminated({0xFFFF, 44, 0x4205, 11, 12, 0, 0x8008, 0x8005, 0, 1, 2, 3, 0x0123, 0x4567, 0x89AB, 0xCDEF,
                              0x8004, 0x812C, 0, 0, 0, 9, 0xFFFF, 8, 0x4106, 5});
    eurogam_unpack_init();
    tarvik::unpack_set_block(block.data(), block.size());
    ASSERT_TRUE(eurogam_unpack());
    EXPECT_EQ(groups_found[0], 1) << "a timestamp record is no group";
    EXPECT_EQ(TSInEvent[0 << 8 | 5], 0x0000000100020003LL);
    EXPECT_EQ(TSInEvent[1 << 8 | 5], static_cast<long long>(0x0123456789ABCDEFULL));
    EXPECT_EQ(TSInEvent[300 & 0xFF], 0) << "group 300's record";
    EXPECT_EQ(TSInEvent[2 << 8 | 5], 0);
    ASSERT_TRUE(eurogam_unpack());
    EXPECT_EQ(TSInEvent[0 << 8 | 5], 0) << "the next event has no timestamps";
    EXPECT_EQ(TSInEvent[1 << 8 | 5], 0);
    EXPECT_FALSE(eurogam_unpack());
    EXPECT_EQ(tarvik::unpack_badevents, 0);

    // a record whose length is not whole timestamps makes the event bad
    words bad = terminated({0xFFFF, 16, 0x8003, 0x8005, 1, 2, 3, 0, 0xFFFF, 8, 0x4106, 5});
    eurogam_unpack_init();
    tarvik::unpack_set_block(bad.data(), bad.size());
    ASSERT_TRUE(eurogam_unpack());
    EXPECT_EQ(groups[6], static_cast<void *>(&bad[10]));
    EXPECT_EQ(tarvik::unpack_badevents, 1);
}
