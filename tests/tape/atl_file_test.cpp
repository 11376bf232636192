// The library's file level on tape images: the labels around written files, formats F and D,
// the record-length rules, skip and rewind, and damaged images.
#include <gtest/gtest.h>

#include "tape_fixture.h"

using namespace tape_fixture;

namespace {

// A new volume RUNA mounted for writing on the drive "tst".
std::string new_volume(const std::string &name)
{
    // Labels the fresh image before mounting it in mode 1, the mode every write in these tests
    // needs. EXPECT rather than ASSERT lets a failure here still hand the path back to the caller.
    std::string path = use_new_image(name);
    EXPECT_EQ(atllabel(1, "RUNA", "tst"), 0);
    EXPECT_EQ(atlmount(1, "RUNA", "tst", 1), 0);
    return path;
}

// The lengths go by address because atlopen takes them as pointers. A failing ASSERT leaves only
// this helper, and the name after each check says which file failed.
void write_file(const char *name, int blen, int rlen, const std::vector<std::string> &records)
{
    ASSERT_EQ(atlopen(1, name, 1, &blen, &rlen, 0, nullptr), 0) << name;
    for (const std::string &r : records)
        ASSERT_GT(atlwrite(1, r.data(), static_cast<int>(r.size())), 0) << name;
    ASSERT_EQ(atlclose(1, 1, 0), 0) << name;
}

// The records of an open file, and the end as "end" or "error N". With go_on, reading goes on
// after a code of -40 (a block discarded).
std::vector<std::string> read_open_file(bool go_on = false)
{
    // Each entry is a record's bytes, so a record that holds the text "end" would look like the
    // end marker; the tests avoid such records.
    std::vector<std::string> out;
    // Static, so the largest block plus slack stays off the stack; every call shares the one
    // buffer, which is copied into the result before the next read.
    static char buffer[atl_max_block + 8];
    // The cap of 1000 reads ends a loop that never sees 0 or a negative code.
    for (int i = 0; i < 1000; i++) {
        int n = atlread(1, buffer);
        // Only -40 is passed over; any other negative code still ends the list with "error N".
        if (n == -40 && go_on) {
            out.push_back("error -40");
            continue;
        }
        // atlread gives a record length above 0, 0 at the end of the file and a negative library
        // code on failure.
        if (n <= 0) {
            out.push_back(n == 0 ? "end" : "error " + std::to_string(n));
            return out;
        }
        out.emplace_back(buffer, static_cast<size_t>(n));
    }
    return out;
}

// Opens in mode 0 with both lengths 0. A failed open becomes the single entry "open N" and nothing
// is closed; otherwise the file is closed in mode 0 after the read.
std::vector<std::string> read_file_named(const char *name, int rewind = 1)
{
    int blen = 0, rlen = 0;
    // With rewind at its default of 1 the search for the name starts again, so the tests may read
    // files in any order.
    int status = atlopen(1, name, 0, &blen, &rlen, rewind, nullptr);
    if (status < 0)
        return {"open " + std::to_string(status)};
    std::vector<std::string> out = read_open_file();
    atlclose(1, 0, 0);
    return out;
}

// Dismounts the write session and mounts the same volume for reading; the tests below write and
// then read back through this.
void remount_for_reading()
{
    atldismount(1, 1, 0);
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
}

TEST(AtlFile, LayoutOfAWrittenFile)
{
    stream_guard g;
    std::string path = new_volume("layout");
    write_file("run1", 1024, 1000, {"abcdefghij", "klmnopqrst", "uvwxyz0123"});
    atldismount(1, 1, 0);
    // The first file's HDR1 takes the place of the first of the marks that ended the volume.
    std::vector<std::string> r = records_of(path);
    // Ten records: VOL1, HDR1, HDR2, a mark, the data block, a mark, EOF1, EOF2 and the two marks
    // that end the volume.
    ASSERT_EQ(r.size(), 10u);
    // The name given as "run1" is stored upper-cased and blank-padded to 17, followed by the
    // volume name in 6 characters.
    EXPECT_EQ(r[1].substr(0, 4 + 17 + 6 + 14), "HDR1RUN1             RUNA  00010001000100");
    EXPECT_EQ(r[1].substr(41, 1), " ");
    EXPECT_EQ(r[1].substr(47, 27), " 00000 000000KORVALIS-SUN  ");
    // Byte 4 is the format D, then the block length 01024 and the record length 01000 in five
    // digits each.
    EXPECT_EQ(r[2], "HDR2D0102401000" + std::string(23, ' ') + "B" + std::string(11, ' ') + "00" + std::string(28, ' '));
    EXPECT_EQ(r[3], "|");
    // Each record carries a 4-digit prefix counting itself: 4 + 10 = 14. Three records take 42
    // bytes and '^' fills the other 982 of the 1024.
    EXPECT_EQ(r[4], "0014abcdefghij0014klmnopqrst0014uvwxyz0123" + std::string(1024 - 42, '^'));
    EXPECT_EQ(r[5], "|");
    EXPECT_EQ(r[6].substr(0, 21), "EOF1RUN1             ");
    // The block count in EOF1: the file holds one data block.
    EXPECT_EQ(r[6].substr(54, 6), "000001");
    EXPECT_EQ(r[7].substr(0, 16), "EOF2D0102401000 ");
    EXPECT_EQ(r[8], "|");
    EXPECT_EQ(r[9], "|");
}

struct format_case {
    const char *name;
    int blen;
    int rlen;
    char format; // in HDR2
    std::vector<std::string> records;
    std::vector<std::string> read_back; // what atlread gives, then "end"
};

TEST(AtlFile, BothFormatsReadBack)
{
    std::string a3000(3000, 'a'), b3000(3000, 'b'), x9996(9996, 'x'), y100(100, 'y');
    std::string f32768(32768, 'f');
    const format_case cases[] = {
        {"one record per block", 32768, 0, 'F', {f32768, "short last block"}, {f32768, "short last block", "end"}},
        {"D packs records", 8192, 4000, 'D', {a3000, b3000, "c"}, {a3000, b3000, "c", "end"}},
        {"D with record of block minus prefix", 1024, 1020, 'D', {std::string(1020, 'q')},
         {std::string(1020, 'q'), "end"}},
        // A prefix for 9996 bytes would need five digits: such records are fixed.
        {"9996-byte records are F", 32768, 9996, 'F', {x9996, x9996}, {x9996, x9996, "end"}},
        // A record shorter than its block is padded; it reads back as the record.
        {"short fixed records", 1024, 1022, 'F', {std::string(1022, 'r'), "s"},
         {std::string(1022, 'r'), "s" + std::string(1021, '^'), "end"}},
        {"records of 1 byte", 1024, 0, 'F', {"z", y100}, {"z", y100, "end"}},
    };
    // Each case gets its own guard and image, so one case's volume cannot leak into the next.
    for (const format_case &c : cases) {
        stream_guard g;
        std::string path = new_volume("formats");
        write_file("FILE", c.blen, c.rlen, c.records);
        // With a name of 17 characters or fewer, record 2 is HDR2, and its byte 4 is the format
        // letter.
        EXPECT_EQ(records_of(path)[2][4], c.format) << c.name;
        remount_for_reading();
        EXPECT_EQ(read_file_named("FILE"), c.read_back) << c.name;
    }
}

TEST(AtlFile, FixedWritesPadOnlyAfterTheCallersBytes)
{
    stream_guard g;
    std::string path = new_volume("pad");
    int blen = 1024, rlen = 1022;
    ASSERT_EQ(atlopen(1, "PAD", 1, &blen, &rlen, 0, nullptr), 0);
    std::string caller(1022, 'x');
    // A write of 10 bytes still puts out a whole block, so the answer is the block length 1024,
    // not the 10 bytes given.
    EXPECT_EQ(atlwrite(1, caller.data(), 10), 1024);
    // 1023 bytes are above the record length 1022 and 0 bytes is no record; both give -30 and
    // write nothing, which leaves the 10-byte block as the only data block.
    EXPECT_EQ(atlwrite(1, caller.data(), 1023), -30);
    EXPECT_EQ(atlwrite(1, caller.data(), 0), -30);
    ASSERT_EQ(atlclose(1, 1, 0), 0);
    // Only the 10 bytes the caller counted are copied; the rest of the block is '^', not the 'x'
    // that lies past them in the caller's buffer.
    EXPECT_EQ(records_of(path)[4], std::string(10, 'x') + std::string(1014, '^'));
}

struct open_case {
    const char *name;
    int blen;
    int rlen;
    int mode;
    int answer;
};

TEST(AtlFile, WriteOpenLengthRules)
{
    // Blocks of 512 or above 65536 give -17, a record length below 0 or above the block gives -16,
    // mode 2 gives -15, and a block length of 0 is accepted.
    const open_case cases[] = {
        {"block 512", 512, 0, 1, -17},          {"block above 65536", 70000, 1000, 1, -17},
        {"record above block", 2048, 4096, 1, -16}, {"negative record", 2048, -1, 1, -16},
        {"block 0 is 65536", 0, 0, 1, 0},       {"block 1024", 1024, 1000, 1, 0},
        {"mode 2", 2048, 0, 2, -15},
    };
    for (const open_case &c : cases) {
        stream_guard g;
        new_volume("open_rules");
        int blen = c.blen, rlen = c.rlen;
        EXPECT_EQ(atlopen(1, "F", c.mode, &blen, &rlen, 0, nullptr), c.answer) << c.name;
    }
}

TEST(AtlFile, OpenNeedsAMountAndOneFileAtATime)
{
    stream_guard g;
    int blen = 2048, rlen = 0;
    // No volume is mounted yet on stream 1, so the open is refused with -10.
    EXPECT_EQ(atlopen(1, "A", 1, &blen, &rlen, 0, nullptr), -10);
    new_volume("open_twice");
    EXPECT_EQ(atlopen(1, "A", 1, &blen, &rlen, 0, nullptr), 0);
    // Only one file may be open on a stream: the second open gives -13 and leaves A open.
    EXPECT_EQ(atlopen(1, "B", 1, &blen, &rlen, 0, nullptr), -13);
    // Close mode 3 is refused with -22 and A stays open, as the next close returning 0 shows.
    EXPECT_EQ(atlclose(1, 3, 0), -22);
    EXPECT_EQ(atlclose(1, 1, 0), 0);
    EXPECT_EQ(atlclose(1, 1, 0), -20);
    // With no file open, read gives -42, write gives -32 and a second close gives -20; stream 7
    // gives -81 before anything else is checked.
    EXPECT_EQ(atlread(1, nullptr), -42);
    EXPECT_EQ(atlwrite(1, "x", 1), -32);
    EXPECT_EQ(atlopen(7, "A", 1, &blen, &rlen, 0, nullptr), -81);
}

TEST(AtlFile, AppendingInALaterMountSession)
{
    stream_guard g;
    std::string path = new_volume("append");
    write_file("FIRST", 2048, 0, {"one"});
    atldismount(1, 1, 0);
    // A second write mount of the same volume: the files written now follow FIRST rather than
    // replacing it, as the reads below show.
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 1), 0);
    write_file("SECOND", 2048, 0, {"two"});
    write_file("THIRD", 2048, 0, {"three"});
    remount_for_reading();
    EXPECT_EQ(read_file_named("FIRST"), (std::vector<std::string>{"one", "end"}));
    EXPECT_EQ(read_file_named("THIRD"), (std::vector<std::string>{"three", "end"}));
    EXPECT_EQ(read_file_named("SECOND"), (std::vector<std::string>{"two", "end"}));
    // A name that is on no label gives -11 after the search.
    EXPECT_EQ(read_file_named("FOURTH"), (std::vector<std::string>{"open -11"}));
}

TEST(AtlFile, RemovingAnEmptyFileKeepsThePreviousTrailer)
{
    stream_guard g;
    std::string path = new_volume("empty");
    write_file("FULL", 2048, 0, {"data"});
    std::vector<std::string> before = records_of(path);
    int blen = 2048, rlen = 0;
    // A file opened for writing and closed with no record written is taken off the volume again.
    ASSERT_EQ(atlopen(1, "EMPTY", 1, &blen, &rlen, 0, nullptr), 0);
    EXPECT_EQ(atlclose(1, 1, 0), 0);
    write_file("LATER", 2048, 0, {"more"});
    atldismount(1, 1, 0);
    std::vector<std::string> after = records_of(path);
    ASSERT_GE(after.size(), before.size());
    // Every record that stood before the empty file is unchanged, FULL's EOF labels among them, so
    // LATER follows FULL's trailer directly.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin())) << "FULL's trailer is intact";
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
    EXPECT_EQ(read_file_named("LATER"), (std::vector<std::string>{"more", "end"}));
    EXPECT_EQ(read_file_named("EMPTY"), (std::vector<std::string>{"open -11"}));
}

TEST(AtlFile, RemovingTheOnlyFileLeavesAnEmptyVolume)
{
    stream_guard g;
    std::string path = new_volume("only_empty");
    int blen = 2048, rlen = 0;
    ASSERT_EQ(atlopen(1, "EMPTY", 1, &blen, &rlen, 0, nullptr), 0);
    EXPECT_EQ(atlclose(1, 1, 0), 0);
    atldismount(1, 1, 0);
    std::vector<std::string> r = records_of(path);
    // Only VOL1 and one mark remain: the empty file's labels are gone and no data was ever
    // written.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].substr(0, 8), "VOL1RUNA");
    EXPECT_EQ(r[1], "|");
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
    EXPECT_EQ(read_file_named("EMPTY"), (std::vector<std::string>{"open -11"}));
}

TEST(AtlFile, LongNamesGoIntoHdr3AndHdr4)
{
    stream_guard g;
    std::string path = new_volume("long");
    const char *name = "A_RUN_NAME_OF_THIRTY_ONE_CHARS";
    write_file(name, 2048, 0, {"long"});
    write_file("NEXT", 2048, 0, {"next"});
    std::vector<std::string> r = records_of(path);
    // HDR1 holds only the first 17 characters of the name.
    EXPECT_EQ(r[1].substr(4, 17), "A_RUN_NAME_OF_THI");
    EXPECT_EQ(r[3].substr(0, 4), "HDR3");
    // HDR4 continues the name from byte 4 with the characters HDR1 had no room for; EOF3 and EOF4
    // repeat the pair after the data.
    EXPECT_EQ(r[4].substr(0, 17), "HDR4RTY_ONE_CHARS");
    EXPECT_EQ(r[5], "|");
    EXPECT_EQ(r[10].substr(0, 4), "EOF3");
    EXPECT_EQ(r[11].substr(0, 17), "EOF4RTY_ONE_CHARS");
    remount_for_reading();
    int blen = 0, rlen = 0;
    ASSERT_EQ(atlopen(1, name, 0, &blen, &rlen, 1, nullptr), 0);
    // The name reported for the open file is the 17 characters from HDR1, not the full name given.
    EXPECT_STREQ(atlgetfilename(1), "A_RUN_NAME_OF_THI");
    EXPECT_EQ(read_open_file(), (std::vector<std::string>{"long", "end"}));
    ASSERT_EQ(atlclose(1, 0, 0), 0);
    // The 4-label trailer was passed: the next file follows without a rewind.
    EXPECT_EQ(read_file_named("NEXT", 0), (std::vector<std::string>{"next", "end"}));
}

TEST(AtlFile, ReadOpenComparesNamePrefixesWithoutCase)
{
    stream_guard g;
    new_volume("prefix");
    write_file("RUN12", 2048, 0, {"twelve"});
    remount_for_reading();
    // A read open takes the name as a prefix of the label's name without regard to case, so "run1"
    // finds RUN12, while RUN13 is not a prefix and gives -11.
    EXPECT_EQ(read_file_named("run1"), (std::vector<std::string>{"twelve", "end"}));
    EXPECT_EQ(read_file_named("RUN13"), (std::vector<std::string>{"open -11"}));
}

// Always answers 1, so the library is told to give up at its first check.
int give_up(void)
{
    return 1;
}

TEST(AtlFile, BailOutStopsTheSearch)
{
    stream_guard g;
    new_volume("bail");
    write_file("A", 2048, 0, {"a"});
    write_file("B", 2048, 0, {"b"});
    remount_for_reading();
    // With this routine set on stream 1, the search for B stops with -14 instead of reaching the
    // file.
    atl_set_bailout_status_routine(1, give_up);
    EXPECT_EQ(read_file_named("B"), (std::vector<std::string>{"open -14"}));
}

TEST(AtlFile, SkipAndRewind)
{
    stream_guard g;
    new_volume("skip");
    write_file("F", 1024, 0, {"r1", "r2", "r3", "r4", "r5"});
    remount_for_reading();
    int blen = 0, rlen = 0;
    ASSERT_EQ(atlopen(1, "F", 0, &blen, &rlen, 1, nullptr), 0);
    char buffer[1024];
    // A negative count gives -70, a count of 0 does nothing and answers 0, and a count of 2
    // answers 2 and passes r1 and r2.
    EXPECT_EQ(atlskip(1, -1), -70);
    EXPECT_EQ(atlskip(1, 0), 0);
    EXPECT_EQ(atlskip(1, 2), 2);
    ASSERT_EQ(atlread(1, buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "r3");
    // Rewind with 1 is refused with -60; rewind with 0 goes back to the file's first record.
    EXPECT_EQ(atlrewind(1, 1), -60);
    EXPECT_EQ(atlrewind(1, 0), 0);
    ASSERT_EQ(atlread(1, buffer), 2);
    EXPECT_EQ(std::string(buffer, 2), "r1");
    // Only r2 to r5 lie ahead after r1 was read, so skipping 9 gives -73.
    EXPECT_EQ(atlskip(1, 9), -73) << "skipping past the data";
    // After the end of the data a rewind still goes to the first record.
    EXPECT_EQ(atlrewind(1, 0), 0);
    EXPECT_EQ(read_open_file(), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "end"}));
    EXPECT_EQ(atlrewind(1, 0), 0);
    EXPECT_EQ(read_open_file(), (std::vector<std::string>{"r1", "r2", "r3", "r4", "r5", "end"}));
    atlclose(1, 0, 0);
    // After the close, rewind and skip give their own codes, -61 and -71.
    EXPECT_EQ(atlrewind(1, 0), -61);
    EXPECT_EQ(atlskip(1, 1), -71);
}

TEST(AtlFile, SkipDividesByRecordsPerBlockAndNeedsFormatF)
{
    stream_guard g;
    std::vector<std::string> blocks;
    for (char c : std::string("abcdefgh"))
        blocks.push_back(std::string(1024, c));
    // File BF has 1024-byte blocks of 256-byte records, four to a block, eight blocks lettered a
    // to h; VD is a one-record format D file.
    use_image("blocked_f", image_of({record(vol1("RUNA")), file_of("BF", 'F', 1024, 256, blocks, 'B'),
                                     file_of("VD", 'D', 1024, 1000, {"0005z" + std::string(1019, '^')}), mark()}));
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
    int blen = 0, rlen = 0;
    ASSERT_EQ(atlopen(1, "BF", 0, &blen, &rlen, 0, nullptr), 0);
    // Skip moves by whole blocks: 10 records / 4 per block = 2 blocks, and 2 is the answer, so the
    // next record comes from block c.
    EXPECT_EQ(atlskip(1, 10), 2);
    char buffer[1024];
    ASSERT_EQ(atlread(1, buffer), 256);
    EXPECT_EQ(buffer[0], 'c');
    ASSERT_EQ(atlclose(1, 0, 0), 0);
    ASSERT_EQ(atlopen(1, "VD", 0, &blen, &rlen, 0, nullptr), 0);
    // Skipping in a format D file gives -72.
    EXPECT_EQ(atlskip(1, 1), -72);
}

// A volume with one format D file of 1024-byte blocks given as they stand.
void variable_file(const std::string &name, const std::vector<std::string> &blocks)
{
    // The blocks go into the image as given, so a test can put any prefix or length into them.
    use_image(name, image_of({record(vol1("RUNA")), file_of("VD", 'D', 1024, 1000, blocks), mark()}));
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
}

// Fills up to size with '^'; data must be no longer than size, or the unsigned subtraction wraps.
std::string padded(const std::string &data, size_t size = 1024)
{
    return data + std::string(size - data.size(), '^');
}

struct damage_case {
    const char *name;
    std::vector<std::string> blocks;
    std::vector<std::string> read_back;
};

TEST(AtlFile, BadVariablePrefixesEndInACode)
{
    // A bad prefix discards the rest of its block with -40 and reading goes on with the next
    // block. A 0004 prefix is an empty record and is passed over, and a block of filling only
    // gives nothing. A block of the wrong size is dropped without a code. In the last case
    // 4+997+4+16 = 1021 bytes are records, and the 3 bytes left are too few for a prefix and are
    // ignored.
    const damage_case cases[] = {
        {"prefix 0000", {padded("0000abc"), padded("0006zz")}, {"error -40", "zz", "end"}},
        {"prefix past the block", {padded("9999abc")}, {"error -40", "end"}},
        {"prefix past the record length", {"1024" + std::string(1020, 'a')}, {"error -40", "end"}},
        {"prefix not digits", {padded("00x9abc")}, {"error -40", "end"}},
        {"empty record is passed over", {padded("00040007abc")}, {"abc", "end"}},
        {"block of filling only", {padded(""), padded("0005q")}, {"q", "end"}},
        {"wrong block size discarded", {"0005q", padded("0005r")}, {"r", "end"}},
        {"3 bytes left after a record",
         {"1001" + std::string(997, 'k') + "0020" + std::string(16, 'm') + "xyz"},
         {std::string(997, 'k'), std::string(16, 'm'), "end"}},
    };
    for (const damage_case &c : cases) {
        stream_guard g;
        variable_file("prefix", c.blocks);
        int blen = 0, rlen = 0;
        // The library's messages on damaged blocks are captured so they do not clutter the output;
        // the text is thrown away.
        testing::internal::CaptureStderr();
        ASSERT_EQ(atlopen(1, "VD", 0, &blen, &rlen, 0, nullptr), 0) << c.name;
        EXPECT_EQ(read_open_file(true), c.read_back) << c.name;
        testing::internal::GetCapturedStderr();
    }
}

TEST(AtlFile, DamagedImagesGiveTheLibrarysCodes)
{
    bytes good = image_of({record(vol1("RUNA")), file_of("F", 'F', 1024, 1024, {"a", "b"})});
    bytes data_cut = image_of({record(vol1("RUNA")), record(hdr1("HDR1", "F")), record(hdr2("HDR2", 'F', 1024, 1024)),
                               mark(), record("a")});
    // Cutting 2 bytes from the end leaves the last data record shorter than its framing says.
    data_cut.resize(data_cut.size() - 2);
    bytes wrong_trailer = image_of({record(vol1("RUNA")), record(hdr1("HDR1", "F")),
                                    record(hdr2("HDR2", 'F', 1024, 1024)), mark(), record("abcd")});
    // One byte 4 from the end is overwritten so the bytes after the data record no longer match
    // it.
    wrong_trailer[wrong_trailer.size() - 4] = 9;
    bytes no_mark = image_of({record(vol1("RUNA")), record(hdr1("HDR1", "F")), record(hdr2("HDR2", 'F', 1024, 1024)),
                              mark(), record("a")});
    std::string nonsense = hdr2("HDR2", 'F', 1024, 1024);
    // Five characters from offset 5 of HDR2 are replaced by a text with the letter O among digits,
    // which makes the field unreadable.
    nonsense.replace(5, 5, "1O24 ");
    bytes bad_label = image_of({record(vol1("RUNA")), record(hdr1("HDR1", "F")), record(nonsense), mark()});
    bytes long_block = image_of({record(vol1("RUNA")), record(hdr1("HDR1", "F")),
                                 record(hdr2("HDR2", 'F', 1024, 1024)), mark(), record(std::string(2048, 'L')),
                                 record("ok"), mark()});
    bytes no_hdr2 = image_of({record(vol1("RUNA")), record(hdr1("HDR1", "F")), record("HDR2"), mark()});
    struct {
        const char *name;
        bytes image;
        int open;
        std::vector<std::string> read_back;
    } cases[] = {
        {"good", good, 0, {"a", "b", "end"}},
        {"cut data record", data_cut, 0, {"error -41"}},
        {"wrong trailing length", wrong_trailer, 0, {"error -41"}},
        {"missing tape mark", no_mark, 0, {"a", "error -41"}},
        {"nonsense label field", bad_label, -12, {}},
        {"HDR2 of 4 bytes", no_hdr2, -12, {}},
        {"block longer than the file's", long_block, 0, {"error -40"}},
    };
    for (auto &c : cases) {
        stream_guard g;
        use_image("damaged", c.image);
        ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0) << c.name;
        int blen = 0, rlen = 0;
        testing::internal::CaptureStderr();
        int status = atlopen(1, "F", 0, &blen, &rlen, 0, nullptr);
        EXPECT_EQ(status, c.open) << c.name;
        if (status == 0) {
            EXPECT_EQ(read_open_file(), c.read_back) << c.name;
        }
        // A close after a failed open answers -20 because no file is open.
        EXPECT_EQ(atlclose(1, 0, 0), status == 0 ? 0 : -20) << c.name;
        testing::internal::GetCapturedStderr();
    }
}

TEST(AtlFile, ACutTrailerStillCloses)
{
    stream_guard g;
    bytes image = image_of({record(vol1("RUNA")), file_of("F", 'F', 1024, 1024, {"a"})});
    // Taking 30 bytes off the end cuts into the file's trailer while the data stays whole.
    image.resize(image.size() - 30);
    use_image("cut_trailer", image);
    ASSERT_EQ(atlmount(1, "RUNA", "tst", 0), 0);
    // The file still reads to its end without a code, and the close in the helper goes through.
    EXPECT_EQ(read_file_named("F", 0), (std::vector<std::string>{"a", "end"}));
    int blen = 0, rlen = 0;
    // Any negative code is accepted here: the test checks only that the open fails.
    EXPECT_LT(atlopen(1, "G", 0, &blen, &rlen, 0, nullptr), 0);
}

} // namespace

namespace {

// Opens by the run-file record's list, as the tape handler does: the name opened, or the code.
std::string open_listed(datarec *record, int rewind)
{
    // The list text itself is given as the name, and record lets the library keep its place in the
    // list between opens.
    int blen = 0, rlen = 0;
    testing::internal::CaptureStderr();
    int status = atlopen(1, record->file_name, 0, &blen, &rlen, rewind, record);
    testing::internal::GetCapturedStderr();
    if (status < 0)
        return "open " + std::to_string(status);
    // The name reported by the library is copied before the close.
    std::string name = atlgetfilename(1);
    atlclose(1, 0, 0);
    return name;
}

TEST(AtlFile, ListsAreWorkedThroughAndThenTheVolumeStartsAgain)
{
    stream_guard g;
    new_volume("list");
    write_file("A", 2048, 0, {"a"});
    write_file("C", 2048, 0, {"c"});
    write_file("B", 2048, 0, {"b"});
    remount_for_reading();
    datarec record{};
    // The volume holds A, C and B in that order; the list asks for A then B.
    snprintf(record.file_name, sizeof record.file_name, "A,B");
    EXPECT_EQ(open_listed(&record, 1), "A");
    // The library notes the file it took in last_file_name, and the next open in the list goes on
    // after it.
    EXPECT_STREQ(record.last_file_name, "A");
    // Without a rewind the next open passes over C, which is not in the list, and takes B.
    EXPECT_EQ(open_listed(&record, 0), "B");
    // Once B has been taken the list has no entries left, so the open gives -11.
    EXPECT_EQ(open_listed(&record, 0), "open -11");
    // The next entry on the same volume opens without a rewind and finds its file's headers.
    EXPECT_EQ(read_file_named("C", 0), (std::vector<std::string>{"c", "end"}));
    // A fresh record starts a new list from its first entry.
    record = datarec{};
    snprintf(record.file_name, sizeof record.file_name, "A-C");
    EXPECT_EQ(open_listed(&record, 1), "A");
    // The span A-C takes the file after A and ends at C; B lies after C and is not taken.
    EXPECT_EQ(open_listed(&record, 0), "C");
    EXPECT_EQ(open_listed(&record, 0), "open -11");
    // A is found with rewind 0 though it lies before the place where C was read.
    EXPECT_EQ(read_file_named("A", 0), (std::vector<std::string>{"a", "end"}));
}

} // namespace
