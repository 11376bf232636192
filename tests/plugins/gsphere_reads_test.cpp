// The four read modes of the Gammasphere reader on tape images: what each hands on, its byte
// order and offset, and in mode 0 the record header: record types, the data's byte count and
// records whose header does not fit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "atl_gsphere.h"
#include "gsphere_reads.h"
#include "tape_images.h"
#include "tarvikstats.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

using words = std::vector<uint16_t>;
using tape_images::mark;

// High byte first, the order normal_record puts on tape.
std::string big_endian(const words &w)
{
    std::string s;
    for (uint16_t x : w) {
        s.push_back(static_cast<char>(x >> 8));
        s.push_back(static_cast<char>(x & 0xFF));
    }
    return s;
}

// Low byte first, the order the prescan test writes its records in.
std::string little_endian(const words &w)
{
    std::string s;
    for (uint16_t x : w) {
        s.push_back(static_cast<char>(x & 0xFF));
        s.push_back(static_cast<char>(x >> 8));
    }
    return s;
}

// Consecutive values, e.g. counting(3, 0x0102) gives 0x0102, 0x0103, 0x0104, so a misplaced or
// misordered word shows.
words counting(int n, uint16_t first)
{
    words w;
    for (int i = 0; i < n; i++)
        w.push_back(static_cast<uint16_t>(first + i));
    return w;
}

// A mode-0 record: the eleven header fields and a filler word (headerbytes 24), then data.
std::string normal_record(int type, int headerbytes, int datawords, const words &data)
{
    // Word 0 is the record type, word 3 the header byte count, word 7 the value the normal-mode
    // test expects in modeflags, and word 8 the data word count.
    words w{static_cast<uint16_t>(type), 0, 1, static_cast<uint16_t>(headerbytes), 0, 0, 0, 0x2A,
            static_cast<uint16_t>(datawords), 0, 0, 0};
    w.insert(w.end(), data.begin(), data.end());
    return big_endian(w);
}

struct gsphere_reads : ::testing::Test {
    temp_dir dir;
    // Filled with 0xAA so a test can see which bytes the reader left unwritten.
    std::vector<char> buffer = std::vector<char>(atl_gsphere_block, '\xAA');
    // offset starts at -1 so a read that never sets it shows; block_offset is carried across reads
    // and counts records, reaching 3 after three prescan reads.
    int offset = -1, block_offset = 0;

    void SetUp() override { test_host::reset(); }
    void TearDown() override
    {
        // Dismounting and dropping the variable keeps the next test's mount on its own image.
        atldismount(1, 0, 0);
        unsetenv("TARVIK_TAPE_GS0");
    }

    void open_tape(const std::vector<std::string> &records)
    {
        std::string image = dir.file("tape.tap");
        ASSERT_TRUE(tape_images::write_image(image, records));
        setenv("TARVIK_TAPE_GS0", image.c_str(), 1);
        int blen = 0, rlen = 0;
        ASSERT_EQ(atlmount(1, "", "gs0", 0), 0);
        ASSERT_EQ(atlopen(1, "run1", 0, &blen, &rlen, 0, nullptr), 0);
    }

    int read(int mode)
    {
        // devread selects the mode for the next read; stderr is captured and thrown away to keep
        // the test output quiet.
        devread = mode;
        testing::internal::CaptureStderr();
        int n = gsphere_dev_read(1, buffer.data(), &offset, &block_offset);
        testing::internal::GetCapturedStderr();
        return n;
    }

    words words_at(int byte, int n) const
    {
        words w(static_cast<size_t>(n));
        std::memcpy(w.data(), buffer.data() + byte, static_cast<size_t>(n) * 2);
        return w;
    }
};

TEST_F(gsphere_reads, prescan_raw_and_swapped)
{
    words data = counting(200, 0x0102);
    open_tape({little_endian(data), little_endian(data), little_endian(data)});
    words swapped;
    for (uint16_t w : data)
        swapped.push_back(static_cast<uint16_t>(w >> 8 | (w & 0xFF) << 8));
    struct {
        int mode;
        const words &expected;
    } const modes[] = {{read_prescan, data}, {read_prescan_swapped, swapped}, {read_raw, swapped}};
    for (const auto &m : modes) {
        EXPECT_EQ(read(m.mode), 400) << m.mode;
        EXPECT_EQ(offset, 0) << m.mode;
        EXPECT_EQ(words_at(0, 200), m.expected) << m.mode;
    }
    // The three records give three reads; the fourth reaches the end and answers 0, as does an
    // unknown mode.
    EXPECT_EQ(block_offset, 3);
    EXPECT_EQ(read(read_prescan), 0);
    EXPECT_EQ(read(7), 0) << "no such mode";
}

TEST_F(gsphere_reads, normal_mode_hands_on_the_data_bytes)
{
    words data = counting(140, 0x8001);
    open_tape({normal_record(5, 24, 0, data), normal_record(3, 24, 10, data)});
    EXPECT_EQ(read(read_normal), 20) << "ten data words are twenty bytes";
    EXPECT_EQ(offset, 24);
    EXPECT_EQ(words_at(24, 140), data) << "the data after the header in host order";
    EXPECT_EQ(modeflags, 0x2A);
    EXPECT_EQ(block_offset, 1) << "the type-5 record is not counted";
    // The second record spans 24 header bytes plus 140 data words, 304 bytes, so the 16 bytes
    // after it must still be 0xAA.
    int record_bytes = 24 + 280;
    EXPECT_EQ(std::string(buffer.data() + record_bytes, 16), std::string(16, '\xAA')) << "nothing past the record";
}

TEST_F(gsphere_reads, normal_mode_passes_records_whose_header_does_not_fit)
{
    words data = counting(140, 0x8001);
    // Four records precede the one whose header fits, and badblocks ends at 3; the read after the
    // type-1 record answers 0, so the last record is never handed on.
    open_tape({normal_record(3, 400, 10, data), normal_record(3, 23, 10, data), normal_record(3, 24, 141, data),
               normal_record(3, 24, 0, data), normal_record(3, 24, 140, data), normal_record(1, 24, 0, data),
               normal_record(3, 24, 3, data)});
    EXPECT_EQ(read(read_normal), 280) << "the first record whose header fits";
    EXPECT_EQ(badblocks, 3);
    EXPECT_EQ(read(read_normal), 0) << "type 1 ends the data";
}

TEST_F(gsphere_reads, normal_mode_reads_across_one_mark)
{
    words data = counting(140, 0x8001);
    // One mark between records is read across; two marks in a row end the data, so the 6-word
    // record after them is never read, giving 8, 10 and then 0.
    open_tape({normal_record(3, 24, 4, data), mark, normal_record(3, 24, 5, data), mark, mark,
               normal_record(3, 24, 6, data)});
    EXPECT_EQ(read(read_normal), 8);
    EXPECT_EQ(read(read_normal), 10);
    EXPECT_EQ(read(read_normal), 0);
}

TEST_F(gsphere_reads, read_error_is_logged)
{
    open_tape({little_endian(counting(200, 1))});
    // Closing the file first makes the next read fail, so the reader answers -1 and logs one
    // message naming stream 1 and block 0.
    ASSERT_EQ(atlclose(1, 0, 0), 0);
    EXPECT_EQ(read(read_prescan), -1);
    ASSERT_EQ(test_host::messages().size(), 1u);
    EXPECT_EQ(test_host::messages()[0].text, "***error: bad block read: stream 1 block 0\n");
}

} // namespace
