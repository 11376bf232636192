// The unlabelled-tape library on tape images: mounting, the one file at the tape's position,
// reading across a single tape mark and stopping at two, short records, skipping across a mark,
// writing whole blocks, the twins and the catalogue texts of this kind of tape.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "atl_gsphere.h"
#include "tape_images.h"
#include "test_directory.h"

namespace {

using tape_images::filled;
using tape_images::mark;

// Each test gets its own directory and image; SetUp points TARVIK_TAPE_GS0 at that image, and the
// tests mount the drive as gs0 and as /dev/rmt/gs0, expecting both names to reach it.
struct gsphere_library : ::testing::Test {
    tarvik_test::test_directory dir;
    std::string image = dir / "tape.tap";
    // atlread takes no length, so read() relies on this buffer holding a whole block of
    // atl_gsphere_block bytes.
    std::vector<char> buffer = std::vector<char>(atl_gsphere_block);
    int blen = 0, rlen = 0;

    void SetUp() override { setenv("TARVIK_TAPE_GS0", image.c_str(), 1); }
    void TearDown() override
    {
        // Dismounting here frees stream 1 for the next test; the answer is ignored because some
        // tests never mount or have already dismounted.
        atldismount(1, 0, 0);
        unsetenv("TARVIK_TAPE_GS0");
    }

    void mount_and_open(const std::vector<std::string> &records)
    {
        // An ASSERT failure here returns only from this helper, so the calling test goes on and
        // its own checks then fail.
        ASSERT_TRUE(tape_images::write_image(image, records));
        ASSERT_EQ(atlmount(1, "gs1", "/dev/rmt/gs0", 0), 0);
        ASSERT_EQ(atlopen(1, "run1", 0, &blen, &rlen, 0, nullptr), 0);
    }

    std::string read()
    {
        int n = atlread(1, buffer.data());
        // End of file and errors come back as text such as "<0>", so each read is checked with one
        // EXPECT_EQ.
        return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : "<" + std::to_string(n) + ">";
    }
};

TEST_F(gsphere_library, reads_across_one_mark_and_stops_at_two)
{
    testing::internal::CaptureStderr();
    // The 800-byte record after the double mark must never be read, and the 200-byte record is
    // dropped between records 1 and 3.
    mount_and_open({filled(1000, 1), filled(200, 2), filled(600, 3), mark, filled(257, 4), mark, mark, filled(800, 5)});
    EXPECT_EQ(blen, 32768);
    EXPECT_EQ(rlen, 32768);
    EXPECT_EQ(read(), filled(1000, 1));
    EXPECT_EQ(read(), filled(600, 3)) << "a 200-byte record is not data";
    EXPECT_EQ(read(), filled(257, 4));
    EXPECT_EQ(read(), "<0>");
    std::string said = testing::internal::GetCapturedStderr();
    // With stderr captured, the last read's trace must contain these two lines.
    EXPECT_NE(said.find("ibytes=0, ntries=0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("atlread returning 0\n"), std::string::npos) << said;
}

TEST_F(gsphere_library, end_of_the_recorded_data_ends_the_file)
{
    testing::internal::CaptureStderr();
    mount_and_open({filled(1000, 1)});
    EXPECT_EQ(read(), filled(1000, 1));
    EXPECT_EQ(read(), "<0>");
    testing::internal::GetCapturedStderr();
}

TEST_F(gsphere_library, open_checks_and_the_file_at_the_position)
{
    ASSERT_TRUE(tape_images::write_image(image, {filled(1000, 1), filled(1000, 2)}));
    // Stream 1 is not mounted yet, so the open fails with -10 even though the image exists.
    EXPECT_EQ(atlopen(1, "run1", 0, &blen, &rlen, 0, nullptr), -10);
    ASSERT_EQ(atlmount(1, "", "gs0", 0), 0);
    datarec record{};
    // The pattern R* opens the tape's only file, and the name given back is run1.
    ASSERT_EQ(atlopen(1, "R*", 0, &blen, &rlen, 0, &record), 0);
    EXPECT_STREQ(record.last_file_name, "run1");
    EXPECT_STREQ(atlgetfilename(1), "run1");
    // A second open while the file is open fails with -13, and a second close below fails with
    // -20.
    EXPECT_EQ(atlopen(1, "R*", 0, &blen, &rlen, 0, &record), -13);
    EXPECT_EQ(read(), filled(1000, 1));
    // Closing a read rewinds: the next open starts at the tape's beginning again.
    EXPECT_EQ(atlclose(1, 0, 0), 0);
    EXPECT_EQ(atlclose(1, 0, 0), -20);
    ASSERT_EQ(atlopen(1, "run1", 0, &blen, &rlen, 0, nullptr), 0);
    EXPECT_EQ(read(), filled(1000, 1));
}

TEST_F(gsphere_library, skip_passes_one_mark)
{
    std::vector<std::string> records;
    for (int i = 1; i <= 120; i++) {
        records.push_back(filled(300, i));
        if (i == 60)
            records.push_back(mark);
    }
    mount_and_open(records);
    // Skipping 100 records crosses the single mark after record 60 without counting it, so the
    // next read is record 101.
    EXPECT_EQ(atlskip(1, 100), 100);
    EXPECT_EQ(read(), filled(300, 101));
    // A backward skip answers -70 and leaves the position after record 101: the skip of 50 below
    // finds only 120 − 101 = 19 records.
    EXPECT_EQ(atlskip(1, -1), -70);
    EXPECT_EQ(atlskip(1, 0), 0);
    EXPECT_EQ(atlskip(1, 50), 19) << "the end of the data stops the skip";
}

TEST_F(gsphere_library, skip_stops_at_two_marks)
{
    mount_and_open({filled(300, 1), filled(300, 2), mark, mark, filled(300, 3)});
    // Records 1 and 2 are skipped; the two marks stop the skip before record 3, so 2 of the 5 are
    // done.
    EXPECT_EQ(atlskip(1, 5), 2);
}

TEST_F(gsphere_library, writes_whole_blocks_and_a_closing_mark)
{
    ASSERT_EQ(atlmount(1, "gs1", "gs0", 1), 0);
    blen = 1024;
    rlen = 0;
    ASSERT_EQ(atlopen(1, "out", 1, &blen, &rlen, 0, nullptr), 0);
    // With blen 1024 and rlen 0, the open sets rlen to the block length.
    EXPECT_EQ(rlen, 1024);
    // A 400-byte write still puts out, and reports, a whole 1024-byte block.
    EXPECT_EQ(atlwrite(1, filled(400, 7).data(), 400), 1024);
    EXPECT_EQ(atlwrite(1, filled(1025, 7).data(), 1025), -30) << "longer than the block";
    EXPECT_EQ(atlclose(1, 1, 0), 0);
    ASSERT_EQ(atldismount(1, 0, 0), 0);

    tape_device d;
    ASSERT_EQ(tape_image_open(&d, image.c_str(), 0), 0);
    std::vector<char> block(2048);
    ASSERT_EQ(tape_read(&d, block.data(), 2048), 1024);
    EXPECT_EQ(std::string(block.data(), 400), filled(400, 7));
    // 1024 − 400 = 624 bytes of zeros fill the rest of the block.
    EXPECT_EQ(std::string(block.data() + 400, 624), std::string(624, '\0')) << "padded from the library's buffer";
    EXPECT_EQ(tape_read(&d, block.data(), 2048), 0) << "the closing tape mark";
    tape_device_close(&d);

    blen = 65536;
    ASSERT_EQ(atlmount(1, "gs1", "gs0", 1), 0);
    // Remounted for writing, a 65536-byte block length is refused at open with -17.
    EXPECT_EQ(atlopen(1, "out", 1, &blen, &rlen, 0, nullptr), -17);
}

TEST_F(gsphere_library, mount_checks)
{
    testing::internal::CaptureStderr();
    // Stream 5 is refused with -81, the 7-character volume name with -6, and mode 2 with -1.
    EXPECT_EQ(atlmount(5, "gs1", "gs0", 0), -81);
    EXPECT_EQ(atlmount(1, "toolong", "gs0", 0), -6);
    EXPECT_EQ(atlmount(1, "gs1", "gs0", 2), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(atllabel(1, "x", "gs0"), 0);
    EXPECT_EQ(atlversion(), 1);
}

TEST_F(gsphere_library, twins_cut_fields_at_the_first_blank)
{
    ASSERT_TRUE(tape_images::write_image(image, {filled(1000, 1)}));
    int stream = 1, mode = 0, rewind = 1;
    char volume[] = "GS1   ", drive[] = "gs0     ", name[] = "RUN1    ";
    // The twins take pointers plus trailing field lengths 6 and 8; the blank-padded GS1 and RUN1
    // are cut at their first blank, and RUN1 opens the file named run1.
    ASSERT_EQ(atlmount_(&stream, volume, drive, &mode, 6, 8), 0);
    ASSERT_EQ(atlopen_(&stream, name, &mode, &blen, &rlen, &rewind, 8), 0);
    EXPECT_EQ(atlread_(&stream, buffer.data()), 1000);
}

TEST(gsphere_catalogue, texts_of_this_kind_of_tape)
{
    struct {
        int code;
        const char *text;
        int result;
    } const cases[] = {
        {-5, "atlmount: not gsphere format tape\n", 0},
        {-7, "atlmount: uninitialised tape\n", 0},
        {-12, "atlopen: faulty file structure (not gsphere tape?)\n", 0},
        {-42, "atlread: file not open\n", 0},
        {-8, "unknown error\n", -1},
    };
    // atlperror prints the code's text on stderr and answers 0 for a known code; the unknown -8
    // prints "unknown error" and answers -1.
    for (const auto &c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(atlperror(c.code), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
    }
}

} // namespace
