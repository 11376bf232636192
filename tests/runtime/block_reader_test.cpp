// The disc reader of Eurogam blocks: byte orders, filler blocks, corrupt headers and a file
// that ends inside a block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "block_reader.h"
#include "run_files.h"
#include "test_directory.h"

namespace {

using tarvik::block_status;

// Six data words (12 bytes) used by most blocks here; the "short last block" case hands over
// exactly 24 + 12 bytes to hold them.
const datagen::words data = {0xFFFF, 8, 0x4101, 0x1234, 0xFFFF, 0};

struct order_case {
    const char *what;
    int16_t ts_endian, data_endian;
    // Gives nbytes (12) byte-swapped against the header order the case states.
    bool swap_header_nbytes;   // store nbytes in the opposite order
    bool swap_data;
};

class byte_orders : public testing::TestWithParam<order_case> {};

// Builds a 1024-byte block with the case's header and data orders and must get the original words
// back in host order, whatever the mix.
TEST_P(byte_orders, bring_the_data_into_host_order)
{
    const order_case &c = GetParam();
    datagen::eurogam_block_layout l;
    l.block_length = 1024;
    l.ts_endian = c.ts_endian;
    l.data_endian = c.data_endian;
    l.swap_data = c.swap_data;
    int32_t n = static_cast<int32_t>(data.size() * 2);
    if (c.swap_header_nbytes)
        l.nbytes = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(n)));
    datagen::bytes b = datagen::eurogam_block(data, l);
    std::vector<uint16_t> words;
    tarvik::block_result r = tarvik::decode_eurogam_block(reinterpret_cast<unsigned char *>(b.data()),
                                                          b.size(), 1024, words);
    ASSERT_EQ(r.status, block_status::ok) << c.what << ": " << r.message;
    EXPECT_EQ(words, data) << c.what;
}

// In these cases, 1 is host order, 256 its swap and 0 unstated. With an unstated header order the
// decoder still has to read a swapped nbytes, and with an unstated data order a small nbytes (12)
// leaves the data as it is.
INSTANTIATE_TEST_SUITE_P(
    headers, byte_orders,
    testing::Values(order_case{"our order", 1, 1, false, false},
                    order_case{"opposite data", 1, 256, false, true},
                    order_case{"opposite header", 256, 1, true, false},
                    order_case{"opposite header, nbytes as ours", 256, 1, false, false},
                    order_case{"unstated header, nbytes swapped", 0, 1, true, false},
                    order_case{"unstated data, small nbytes left", 0, 0, false, false}));

// 0x4400 words are 0x8800 bytes, more than 0x8000, so with the data order unstated the decoder
// swaps and 0x0102 comes back as 0x0201. The block is made 0x9000 bytes to hold them and is handed
// over whole.
TEST(block_reader, unstated_data_order_swaps_when_nbytes_exceeds_0x8000)
{
    datagen::words big(0x4400, 0x0102);
    datagen::eurogam_block_layout l;
    l.block_length = 0x9000;
    l.data_endian = 0;
    datagen::bytes b = datagen::eurogam_block(big, l);
    std::vector<uint16_t> words;
    auto r = tarvik::decode_eurogam_block(reinterpret_cast<unsigned char *>(b.data()), b.size(), b.size(), words);
    ASSERT_EQ(r.status, block_status::ok);
    EXPECT_EQ(words[0], 0x0201);
}

struct bad_case {
    const char *what;
    datagen::bytes block;
    // May be less than the block's size, to stand for a file that ends inside it.
    size_t length;       // bytes handed to the decoder
    block_status status;
};

// A 1024-byte block of the usual six words with the given header and data order words; an empty
// nbytes leaves it to eurogam_block's default.
datagen::bytes with(int16_t ts, int16_t de, std::optional<int32_t> nbytes)
{
    datagen::eurogam_block_layout l;
    l.block_length = 1024;
    l.ts_endian = ts;
    l.data_endian = de;
    l.nbytes = nbytes;
    return datagen::eurogam_block(data, l);
}

// Blocks of 512 bytes one after the other, as a reader told 1024 sees them.
datagen::bytes two_blocks_of_512()
{
    datagen::eurogam_block_layout l;
    l.block_length = 512;
    datagen::bytes b = datagen::eurogam_block(data, l);
    datagen::bytes second = datagen::eurogam_block(data, l);
    b.insert(b.end(), second.begin(), second.end());
    return b;
}

// Zeroes the first 8 header bytes of a good block; the case expects it still to decode as ok.
datagen::bytes nameless()
{
    datagen::bytes b = with(1, 1, {});
    std::fill(b.begin(), b.begin() + 8, 0);
    return b;
}

TEST(block_reader, refuses_what_it_cannot_trust)
{
    // Unknown order words (2 or 7), a negative or odd nbytes, or one beyond any block are corrupt.
    // nbytes 1002 needs 24 + 1002 = 1026 bytes, over the 1024 given, and is a misfit. Handing over
    // fewer bytes than the header or its stated data (10 < 24, 100 < 24 + 200) is truncated.
    const std::vector<bad_case> cases = {
        {"filler", datagen::filler_block(1024), 1024, block_status::filler},
        {"header order 2", with(2, 1, {}), 1024, block_status::corrupt},
        {"data order 7", with(1, 7, {}), 1024, block_status::corrupt},
        {"negative length", with(1, 1, -4), 1024, block_status::corrupt},
        {"odd length", with(1, 1, 11), 1024, block_status::corrupt},
        {"length past the block", with(1, 1, 1002), 1024, block_status::misfit},
        {"length past any block", with(1, 1, 0x7FFFFFF0), 1024, block_status::corrupt},
        {"two blocks of 512 read as one", two_blocks_of_512(), 1024, block_status::misfit},
        {"a nameless header with zero fill", nameless(), 1024, block_status::ok},
        {"file ends in the data", with(1, 1, 200), 100, block_status::truncated},
        {"file ends in the header", with(1, 1, {}), 10, block_status::truncated},
        {"a short last block that holds its data", with(1, 1, {}), 24 + 12, block_status::ok},
    };
    for (const bad_case &c : cases) {
        std::vector<uint16_t> words;
        auto r = tarvik::decode_eurogam_block(reinterpret_cast<const unsigned char *>(c.block.data()), c.length,
                                              1024, words);
        EXPECT_EQ(r.status, c.status) << c.what;
        // Every failing status must carry a message; ok and filler need none.
        if (c.status != block_status::ok && c.status != block_status::filler) {
            EXPECT_FALSE(r.message.empty()) << c.what;
        }
    }
}

// Five blocks: a good one, a filler, one with header order 9, a good one, and one whose nbytes
// says 500 but is cut to 300 bytes. The reader must go on past the filler and the corrupt block,
// report truncated, then end; the cap of 10 calls stops a reader that never reports end.
TEST(block_reader, disc_file_skips_a_corrupt_block_and_stops_at_a_truncated_one)
{
    tarvik_test::test_directory dir;
    std::string path = dir / "blocks.dat";
    datagen::bytes last = with(1, 1, 500);
    last.resize(300);
    datagen::write_file(path, {with(1, 1, {}), datagen::filler_block(1024), with(9, 1, {}), with(1, 1, {}), last});
    std::string error;
    auto src = tarvik::open_disc_source(path, 1024, error);
    ASSERT_TRUE(src) << error;
    std::vector<block_status> seen;
    std::vector<uint16_t> words;
    for (int i = 0; i < 10; i++) {
        auto r = src->next(words);
        seen.push_back(r.status);
        if (r.status == block_status::end)
            break;
    }
    EXPECT_EQ(seen, (std::vector<block_status>{block_status::ok, block_status::filler, block_status::corrupt,
                                               block_status::ok, block_status::truncated, block_status::end}));
    // Once the file is removed, opening must fail and fill error.
    std::remove(path.c_str());
    EXPECT_FALSE(tarvik::open_disc_source(path, 1024, error));
    EXPECT_FALSE(error.empty());
}

// Files whose blocks are not 16384 bytes long are read without being told their length: each
// case's blocks hold numbered events, and every event must come back once, in order.
struct layout_case {
    const char *what;
    int block_length;     // of the blocks as written
    bool packed;          // cut to 24 + nbytes (nbytes_full: the header says the whole block)
    bool nbytes_full;
    const char *found;    // what the reader says it found
};

class block_layouts : public testing::TestWithParam<layout_case> {};

// Block i's data: 1 + i%50 events of one group, whose value is the event's number.
std::vector<datagen::bytes> numbered_blocks(const layout_case &c, int blocks, long &events)
{
    std::vector<datagen::bytes> out;
    events = 0;
    for (int i = 0; i < blocks; i++) {
        datagen::words d;
        for (int e = 0; e <= i % 50; e++) {
            datagen::words ev = {0xFFFF, 8, 0x4101, static_cast<uint16_t>(events++)};
            d.insert(d.end(), ev.begin(), ev.end());
        }
        d.push_back(0xFFFF);
        d.push_back(0);
        datagen::eurogam_block_layout l;
        l.block_length = c.block_length;
        // The header claims every byte after it as data, so these blocks stay full length.
        if (c.nbytes_full)
            l.nbytes = c.block_length - 24;
        datagen::bytes b = datagen::eurogam_block(d, l);
        if (c.packed && !c.nbytes_full)
            b.resize(24 + d.size() * 2);
        out.push_back(b);
    }
    return out;
}

TEST_P(block_layouts, are_found_from_the_file)
{
    const layout_case &c = GetParam();
    tarvik_test::test_directory dir;
    std::string path = dir / "run.eg";
    long written;
    datagen::write_file(path, numbered_blocks(c, 7, written));
    std::string error;
    // Block length 0 makes the source work out the layout from the file, and layout() names what
    // it found.
    auto src = tarvik::open_disc_source(path, 0, error);
    ASSERT_TRUE(src) << error;
    EXPECT_EQ(src->layout(), c.found);
    std::vector<uint16_t> words;
    long next = 0, blocks = 0;
    for (auto r = src->next(words); r.status != block_status::end; r = src->next(words)) {
        ASSERT_EQ(r.status, block_status::ok) << r.message;
        blocks++;
        // Walks the four-word events from the start of each block; each value must be the next
        // number, so a lost, repeated or reordered event fails.
        for (size_t i = 0; i + 3 < words.size() && words[i] == 0xFFFF && words[i + 1] == 8; i += 4)
            EXPECT_EQ(words[i + 3], next++);
    }
    // Exactly the 7 written blocks must come back ok, and every event written must have been seen.
    EXPECT_EQ(blocks, 7);
    EXPECT_EQ(next, written);
}

// "24 + 16384" writes 16408-byte blocks whose nbytes claims all 16384 data bytes. "each block its
// own length" cuts each block to its own nbytes, so the block lengths vary between 36 and 24 + 28
// * 2 * 4 + 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    files, block_layouts,
    testing::Values(layout_case{"padded 16384", 16384, false, false, "blocks of 16384 bytes"},
                    layout_case{"padded 32768", 32768, false, false, "blocks of 32768 bytes"},
                    layout_case{"padded 65536", 65536, false, false, "blocks of 65536 bytes"},
                    layout_case{"24 + 16384", 16408, true, true, "packed blocks (24-byte header and its nbytes of data)"},
                    layout_case{"each block its own length", 16384, true, false,
                                "packed blocks (24-byte header and its nbytes of data)"}));

// A block length given wins over what the file shows; a file of one short block is read whole.
TEST(block_reader, given_length_wins_and_a_lone_block_is_read_whole)
{
    tarvik_test::test_directory dir;
    std::string path = dir / "run.eg";
    long written;
    datagen::write_file(path, numbered_blocks({"", 16408, true, true, ""}, 3, written));
    std::string error;
    std::vector<uint16_t> words;
    // Told 16384 for 16408-byte blocks, the reader reports no found layout and does not return the
    // first block as ok.
    auto given = tarvik::open_disc_source(path, 16384, error);
    ASSERT_TRUE(given) << error;
    EXPECT_EQ(given->layout(), "");
    EXPECT_NE(given->next(words).status, block_status::ok);   // told wrong, the reader says so

    // One packed block of a single event (36 bytes): with no length given it must be read whole
    // and then give end.
    datagen::write_file(path, numbered_blocks({"", 40000, true, false, ""}, 1, written));
    auto lone = tarvik::open_disc_source(path, 0, error);
    ASSERT_TRUE(lone) << error;
    EXPECT_EQ(lone->next(words).status, block_status::ok);
    EXPECT_EQ(lone->next(words).status, block_status::end);
}

} // namespace
