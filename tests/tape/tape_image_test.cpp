// The image backend of the tape device layer: reads, motions and writes on small images built
// byte by byte, with the answers a Linux drive in variable-block mode gives, and damaged images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tape_device.h"

namespace {

using bytes = std::vector<unsigned char>;

// Lengths are stored as 4 bytes, low byte first: 258 becomes 02 01 00 00.
void append_length(bytes &to, uint32_t n)
{
    for (int i = 0; i < 4; i++)
        to.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

// A record is its length, the data, a zero pad byte when the length is odd, then the length again:
// "B22" takes 4 + 3 + 1 + 4 = 12 bytes.
bytes record(const std::string &data)
{
    bytes r;
    append_length(r, static_cast<uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    if (data.size() % 2)
        r.push_back(0);
    append_length(r, static_cast<uint32_t>(data.size()));
    return r;
}

bytes mark()
{
    // A tape mark is a zero length word with no data and no trailer.
    return bytes(4, 0);
}

bytes end_of_medium()
{
    // An all-0xFF word after the recorded data; reads that reach the end answer -4 again and
    // again.
    return bytes(4, 0xFF);
}

bytes image_of(std::initializer_list<bytes> parts)
{
    bytes all;
    for (const bytes &p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string temp_path(const std::string &name)
{
    // Paths depend only on the name, so a second write_image with the same name overwrites the
    // first, as the damage loops do for each case.
    return testing::TempDir() + "tape_image_test_" + name + ".tap";
}

std::string write_image(const std::string &name, const bytes &content)
{
    std::string path = temp_path(name);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(content.data()), static_cast<std::streamsize>(content.size()));
    return path;
}

bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opens an image for the life of a scope and closes it on leaving; the open is an EXPECT, so a
// failed open is reported and the test goes on. Flags 0 open read-only, 2 for writing.
struct open_image {
    tape_device d;
    open_image(const std::string &path, int flags)
    {
        EXPECT_EQ(tape_image_open(&d, path.c_str(), flags), 0) << d.message;
    }
    ~open_image() { tape_device_close(&d); }
};

// One read's answer as text: the record's data, "mark", or the error code.
std::string read_one(tape_device *d, int size = 100)
{
    std::vector<char> buffer(static_cast<size_t>(size));
    int n = tape_read(d, buffer.data(), size);
    if (n > 0)
        return std::string(buffer.data(), static_cast<size_t>(n));
    // A zero answer is a tape mark; negative answers become "error n", so expected sequences are
    // plain strings.
    return n == 0 ? "mark" : "error " + std::to_string(n);
}

// Two files: A B | C | | then the end-of-medium marker.
bytes two_files()
{
    // File 0 holds A1 and B22, file 1 holds C333, and the double mark ends the recorded data
    // before the end-of-medium word.
    return image_of({record("A1"), record("B22"), mark(), record("C333"), mark(), mark(), end_of_medium()});
}

TEST(TapeImage, ReadsRecordsAndMarksInOrder)
{
    open_image t(write_image("read", two_files()), 0);
    // After the double mark every read answers -4, so the position does not move on.
    const char *expected[] = {"A1", "B22", "mark", "C333", "mark", "mark", "error -4", "error -4"};
    for (const char *e : expected)
        EXPECT_EQ(read_one(&t.d), e);
}

struct motion_case {
    const char *name;
    std::vector<std::pair<int, int>> ops; // the last one's answer is checked
    int answer;
    const char *next_read;
    // The status's file number after the motions, counting the marks passed from the beginning.
    long file_number;
};

TEST(TapeImage, MotionsStopWhereALinuxDriveStops)
{
    // Each case starts at the beginning of a fresh open. fsr 3 passes A1 and B22, meets the mark
    // and stops after it with tape_err_mark, so the next read is C333 in file 1; bsf stops before
    // a mark, bsfm after it.
    const motion_case cases[] = {
        {"fsf passes the mark", {{tape_fsf, 1}}, 0, "C333", 1},
        {"fsf two", {{tape_fsf, 2}}, 0, "mark", 2},
        {"fsf past the end", {{tape_fsf, 4}}, tape_err_end_of_data, "error -4", 3},
        {"fsf zero", {{tape_fsf, 0}}, 0, "A1", 0},
        {"fsr one", {{tape_fsr, 1}}, 0, "B22", 0},
        {"fsr stops past a mark", {{tape_fsr, 3}}, tape_err_mark, "C333", 1},
        {"bsf stops before the mark", {{tape_fsf, 1}, {tape_bsf, 1}}, 0, "mark", 0},
        {"bsfm stops after the mark", {{tape_fsf, 2}, {tape_bsfm, 1}}, 0, "mark", 2},
        {"bsfm two", {{tape_fsf, 2}, {tape_bsfm, 2}}, 0, "C333", 1},
        {"bsr over records", {{tape_fsr, 2}, {tape_bsr, 2}}, 0, "A1", 0},
        {"bsr stops before a mark", {{tape_fsf, 1}, {tape_bsr, 2}}, tape_err_mark, "mark", 0},
        {"bsf at the beginning", {{tape_bsf, 1}}, tape_err_bot, "A1", 0},
        {"bsf runs into the beginning", {{tape_fsf, 1}, {tape_bsf, 2}}, tape_err_bot, "A1", 0},
        {"bsr runs into the beginning", {{tape_fsr, 1}, {tape_bsr, 2}}, tape_err_bot, "A1", 0},
        {"rewind", {{tape_fsf, 2}, {tape_rew, 1}}, 0, "A1", 0},
        {"nop", {{tape_fsr, 1}, {tape_nop, 1}}, 0, "B22", 0},
        {"variable blocks", {{tape_setblk, 0}}, 0, "A1", 0},
        {"no fixed blocks", {{tape_setblk, 512}}, tape_err_request, "A1", 0},
        {"unknown operation", {{99, 1}}, tape_err_request, "A1", 0},
        {"negative count", {{tape_fsf, -1}}, tape_err_request, "A1", 0},
        {"unload", {{tape_offl, 1}}, 0, "error -8", 0},
    };
    std::string path = write_image("motions", two_files());
    for (const motion_case &c : cases) {
        // A new device per case, so no case's position or unload reaches the next.
        open_image t(path, 0);
        int answer = 0;
        // Only the last operation's answer is kept; earlier ones just position the tape.
        for (auto [op, count] : c.ops)
            answer = tape_op(&t.d, op, count);
        EXPECT_EQ(answer, c.answer) << c.name << ": " << t.d.message;
        tape_status s;
        ASSERT_EQ(tape_get_status(&t.d, &s), 0) << c.name;
        EXPECT_EQ(s.file_number, c.file_number) << c.name;
        EXPECT_EQ(read_one(&t.d), c.next_read) << c.name;
    }
}

TEST(TapeImage, StatusFollowsThePosition)
{
    open_image t(write_image("status", two_files()), 0);
    tape_status s;
    tape_get_status(&t.d, &s);
    // A device opened with flags 0 reports itself write-protected.
    EXPECT_TRUE(s.online && s.bot && s.write_protected);
    EXPECT_FALSE(s.after_mark || s.end_of_data);
    read_one(&t.d);
    read_one(&t.d);
    read_one(&t.d);
    tape_get_status(&t.d, &s);
    // The third read met the first mark: file 1, block 0, and no longer at the beginning.
    EXPECT_TRUE(s.after_mark);
    EXPECT_FALSE(s.bot);
    EXPECT_EQ(s.file_number, 1);
    EXPECT_EQ(s.block_number, 0);
    tape_op(&t.d, tape_fsf, 2);
    tape_get_status(&t.d, &s);
    // fsf 2 from the start of file 1 passes both remaining marks, leaving the position at the end
    // of data.
    EXPECT_TRUE(s.end_of_data);
    tape_op(&t.d, tape_offl, 1);
    tape_get_status(&t.d, &s);
    EXPECT_FALSE(s.online);
    // Once unloaded, even a rewind is refused as offline.
    EXPECT_EQ(tape_op(&t.d, tape_rew, 1), tape_err_offline);
}

TEST(TapeImage, ALongerBlockIsAnErrorAndIsPassed)
{
    open_image t(write_image("long", two_files()), 0);
    // A 1-byte buffer against the 2-byte A1 answers -3 and the message names the buffer size; the
    // record is still passed, so the next read gets B22.
    EXPECT_EQ(read_one(&t.d, 1), "error -3");
    EXPECT_NE(std::string(t.d.message).find("longer than the 1 bytes"), std::string::npos) << t.d.message;
    EXPECT_EQ(read_one(&t.d, 3), "B22");
}

TEST(TapeImage, WritesTheImageLayoutExactly)
{
    std::string path = temp_path("write");
    std::remove(path.c_str());
    {
        // The path was removed first, so flags 2 create the image.
        open_image t(path, 2);
        EXPECT_EQ(tape_write(&t.d, "A1", 2), 2);
        EXPECT_EQ(tape_write(&t.d, "B22", 3), 3);
        EXPECT_EQ(tape_op(&t.d, tape_weof, 1), 0);
        EXPECT_EQ(tape_write(&t.d, "C333", 4), 4);
        EXPECT_EQ(tape_op(&t.d, tape_weof, 2), 0);
        EXPECT_EQ(tape_write(&t.d, "", 0), tape_err_request);
    }
    // The file is compared after the scope has closed the device; no end-of-medium word follows
    // the two marks.
    EXPECT_EQ(read_file(path),
              image_of({record("A1"), record("B22"), mark(), record("C333"), mark(), mark()}));
}

TEST(TapeImage, WritingCutsWhatFollows)
{
    std::string path = write_image("truncate", two_files());
    {
        open_image t(path, 2);
        tape_op(&t.d, tape_fsr, 1);
        // Positioned after A1, the write replaces B22 and cuts off everything after it, so end of
        // data follows X.
        EXPECT_EQ(tape_write(&t.d, "X", 1), 1);
        tape_op(&t.d, tape_rew, 1);
        EXPECT_EQ(read_one(&t.d), "A1");
        EXPECT_EQ(read_one(&t.d), "X");
        EXPECT_EQ(read_one(&t.d), "error -4");
    }
    EXPECT_EQ(read_file(path), image_of({record("A1"), record("X")}));
    {
        // Writing a mark over the first file's end: the second file is gone.
        open_image t(write_image("truncate_mark", two_files()), 2);
        // fsf then bsf leaves the position just before the first mark, where the two new marks are
        // written.
        tape_op(&t.d, tape_fsf, 1);
        tape_op(&t.d, tape_bsf, 1);
        EXPECT_EQ(tape_op(&t.d, tape_weof, 2), 0);
        tape_op(&t.d, tape_fsf, 2);
        // Past the two new marks, end of data follows at once.
        EXPECT_EQ(read_one(&t.d), "error -4");
    }
}

TEST(TapeImage, ReadOnlyAndClosedDevicesRefuse)
{
    {
        open_image t(write_image("readonly", two_files()), 0);
        EXPECT_EQ(tape_write(&t.d, "X", 1), tape_err_protected);
        EXPECT_EQ(tape_op(&t.d, tape_weof, 1), tape_err_protected);
        // The refused writes leave the position alone: A1 is still the first record read.
        EXPECT_EQ(read_one(&t.d), "A1");
    }
    tape_device closed;
    char buffer[4];
    // A device never opened answers offline to reads, motions and close.
    EXPECT_EQ(tape_read(&closed, buffer, 4), tape_err_offline);
    EXPECT_EQ(tape_op(&closed, tape_rew, 1), tape_err_offline);
    EXPECT_EQ(tape_device_close(&closed), tape_err_offline);
    EXPECT_EQ(tape_image_open(&closed, "/nonexistent/dir/x.tap", 0), tape_err_io);
    // Flags 1 are refused as a bad request even for an existing image.
    EXPECT_EQ(tape_image_open(&closed, write_image("flags", two_files()).c_str(), 1), tape_err_request);
}

struct damage_case {
    const char *name;
    bytes image;
    std::vector<std::string> reads; // the answers of reading forward
};

// A record whose trailing length is given freely and which gets no pad byte; "ABCD" has even
// length, so only the trailer differs.
bytes with_trailer(const std::string &data, uint32_t trailer)
{
    bytes r;
    append_length(r, static_cast<uint32_t>(data.size()));
    r.insert(r.end(), data.begin(), data.end());
    append_length(r, trailer);
    return r;
}

TEST(TapeImage, DamagedImagesGiveErrorsAndStayPut)
{
    const bytes whole = record("ABCDEFGHIJ");
    // The first 9 bytes of a 10-byte record: its length word and 5 data bytes.
    const bytes cut_record(whole.begin(), whole.begin() + 9);
    // A damaged record answers -2 and a second read answers -2 again, so the position has not
    // moved past the damage; a missing mark or an empty image reads as end of data, -4.
    const damage_case cases[] = {
        {"cut length", image_of({record("A1"), bytes{2, 0}}), {"A1", "error -2", "error -2"}},
        {"cut record", image_of({record("A1"), cut_record}), {"A1", "error -2", "error -2"}},
        {"wrong trailing length", image_of({with_trailer("ABCD", 5), mark()}), {"error -2", "error -2"}},
        {"flagged length", image_of({bytes{4, 0, 0, 0x80}, bytes(4, 'x'), bytes{4, 0, 0, 0x80}}), {"error -2"}},
        {"huge length", image_of({bytes{0xFE, 0xFF, 0xFF, 0xFF}}), {"error -2"}},
        {"missing tape mark", image_of({record("A1")}), {"A1", "error -4", "error -4"}},
        {"empty image", bytes{}, {"error -4"}},
    };
    for (const damage_case &c : cases) {
        open_image t(write_image("damage", c.image), 0);
        for (const std::string &e : c.reads)
            EXPECT_EQ(read_one(&t.d), e) << c.name << ": " << t.d.message;
        // Spacing over the damage stops too, with the same answer as the read.
        tape_op(&t.d, tape_rew, 1);
        int fsf = tape_op(&t.d, tape_fsf, 5);
        EXPECT_EQ("error " + std::to_string(fsf), c.reads.back()) << c.name;
        // Spacing by records also stops with a negative answer.
        EXPECT_EQ(tape_op(&t.d, tape_fsr, 5) < 0, true) << c.name;
    }
}

TEST(TapeImage, DamageMetSpacingBackIsAnError)
{
    const damage_case cases[] = {
        // The record's trailing length promises more bytes than lie before it.
        {"length longer than the tape", image_of({bytes{2, 0, 0, 0}, bytes{'A', '1'}, bytes{40, 0, 0, 0}}), {}},
        // The two lengths of the record before the position differ.
        {"leading length differs", image_of({bytes{4, 0, 0, 0}, bytes{'A', 'B', 'C', 'D'}, bytes{2, 0, 0, 0},
                                             bytes{2, 0, 0, 0}}), {}},
        {"a stray half length", image_of({record("A1"), bytes{5, 0}}), {}},
    };
    for (const damage_case &c : cases) {
        open_image t(write_image("damage_back", c.image), 0);
        // Spacing back from the image's end, where a drive that wrote it would stand.
        t.d.pos = static_cast<long long>(c.image.size());
        // Both backward motions answer tape_err_damaged instead of moving into the bad record, and
        // pos stays at the image's end.
        EXPECT_EQ(tape_op(&t.d, tape_bsr, 1), tape_err_damaged) << c.name;
        EXPECT_EQ(t.d.pos, static_cast<long long>(c.image.size())) << c.name;
        EXPECT_EQ(tape_op(&t.d, tape_bsf, 1), tape_err_damaged) << c.name;
    }
}

TEST(TapeDrive, NamesMapToImagesOrDevices)
{
    char text[256];
    const std::pair<const char *, const char *> variables[] = {
        {"st0", "TARVIK_TAPE_ST0"}, {"nst1", "TARVIK_TAPE_NST1"}, {"rmt/0", "TARVIK_TAPE_RMT_0"}};
    for (auto [drive, variable] : variables) {
        tape_image_variable(drive, text, sizeof text);
        EXPECT_STREQ(text, variable);
    }
    const std::pair<const char *, const char *> paths[] = {
        {"st0", "/dev/nst0"}, {"0", "/dev/rmt/0"}, {"", "/dev/rmt/0"}, {nullptr, "/dev/rmt/0"}};
    for (auto [drive, path] : paths) {
        tape_drive_path(drive, text, sizeof text);
        EXPECT_STREQ(text, path);
    }
}

TEST(TapeDrive, AMappedDriveOpensItsImage)
{
    // A path far longer than a 32-character drive field.
    std::string path = write_image("a_mapped_drive_whose_image_path_is_long_" + std::string(60, 'x'), two_files());
    setenv("TARVIK_TAPE_ST7", path.c_str(), 1);
    tape_device d;
    ASSERT_EQ(tape_device_open(&d, "st7", 0), 0) << d.message;
    // The variable is set, so st7 opens the image backend rather than a device.
    EXPECT_EQ(d.backend, tape_backend_image);
    EXPECT_EQ(read_one(&d), "A1");
    // Opening a device that is already open is refused as a bad request.
    EXPECT_EQ(tape_device_open(&d, "st7", 0), tape_err_request);
    EXPECT_EQ(tape_device_close(&d), 0);
    unsetenv("TARVIK_TAPE_ST7");

    // Unmapped, the name is a real drive, which this machine does not have.
    unsetenv("TARVIK_TAPE_ST97");
    // Without a variable, st97 is opened as /dev/nst97 and fails with tape_err_io; the message
    // names that path.
    EXPECT_EQ(tape_device_open(&d, "st97", 0), tape_err_io);
    EXPECT_NE(std::string(d.message).find("/dev/nst97"), std::string::npos) << d.message;
}

} // namespace
