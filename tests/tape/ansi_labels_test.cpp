// The labels, byte for byte, and their readers on good and nonsense fields; the error catalogue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ansi_labels.h"

namespace {

// Returns the label's raw bytes as text; the static_assert makes sure each label struct is exactly
// one 80-byte record, so the whole label is compared.
template <typename L>
std::string text(const L &label)
{
    static_assert(sizeof(L) == 80);
    return std::string(reinterpret_cast<const char *>(&label), sizeof label);
}

// Blank-fills a label text to the 80 bytes of a record.
std::string padded(std::string s)
{
    s.resize(80, ' ');
    return s;
}

// Sets only the year and day of year; tm_yday counts from 0, so day(1998, 45) shows in HDR1 as "
// 98045".
std::tm day(int year, int yday)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_yday = yday - 1;
    return t;
}

TEST(AnsiLabels, Vol1)
{
    ansi_vol1 l;
    build_vol1(&l, "runa", "physicist_with_a_long_login");
    // The volume name and owner are upper-cased, and the owner is cut to 14 characters: 8 + 29 +
    // 14 + 28 + 1 = 80 bytes, ending in "3".
    EXPECT_EQ(text(l), "VOL1RUNA" + std::string(29, ' ') + "PHYSICIST_WITH" + std::string(28, ' ') + "3");
    char name[7];
    ASSERT_EQ(read_vol1(text(l).data(), 80, name), 0);
    // The six-character volume field comes back blank-padded and NUL-terminated, which is why the
    // buffer holds 7.
    EXPECT_STREQ(name, "RUNA  ");
    // A record one byte short, or one that does not start with VOL1, is not taken as a volume
    // label.
    EXPECT_EQ(read_vol1(text(l).data(), 79, name), atl_not_ansi);
    EXPECT_EQ(read_vol1(padded("HDR1RUN1").data(), 80, name), atl_not_ansi);
}

TEST(AnsiLabels, Hdr1AndEof1KeepTheirFieldsInPlace)
{
    const std::tm date = day(1998, 45);
    const std::string middle = "RUNA  00010001000100 98045 00000 ";
    struct {
        const char *header;
        const char *name;
        long blocks;
        const char *count;
    } cases[] = {
        {"HDR1", "run1", 0, "000000"},
        {"EOF1", "run1", 1, "000001"},
        {"EOF1", "run1", 999999, "999999"},
        {"EOF1", "run1", 1000000, "000000"},
        {"EOF1", "run1", 1234567, "234567"},
        {"EOF1", "a_name_longer_than_17", 12, "000012"},
    };
    for (const auto &c : cases) {
        ansi_hdr1 l;
        build_hdr1(&l, c.header, c.name, "RUNA", c.blocks, &date);
        // The expected name is the first 17 characters, upper-cased and blank-padded;
        // "a_name_longer_than_17" becomes "A_NAME_LONGER_THA".
        std::string name = std::string(c.name).substr(0, 17);
        for (char &ch : name)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        name.resize(17, ' ');
        // Header 4, name 17, middle 33, count 6, system field 12 and 8 blanks add up to 80.
        EXPECT_EQ(text(l), std::string(c.header) + name + middle + c.count + "KORVALIS-SUN" + std::string(8, ' '))
            << c.blocks;
        long count = -1;
        EXPECT_EQ(read_block_count(&l, &count), 0);
        // Only six digits are kept, so the count reads back modulo 1000000: 1234567 becomes
        // 234567, and 1000000 becomes 0.
        EXPECT_EQ(count, c.blocks % 1000000);
        file_data f{};
        ASSERT_EQ(read_hdr1(text(l).data(), 80, c.header, &f), 0);
        EXPECT_EQ(std::string(f.filename, 17), name);
    }
}

TEST(AnsiLabels, Hdr2)
{
    struct {
        char format;
        int blen, rlen;
        const char *expected;
    } cases[] = {
        {'F', 32768, 32768, "HDR2F3276832768"},
        {'D', 1024, 1000, "HDR2D0102401000"},
        {'F', 65536, 512, "HDR2F6553600512"},
    };
    for (const auto &c : cases) {
        ansi_hdr2 l;
        ASSERT_TRUE(build_hdr2(&l, "HDR2", c.format, c.blen, c.rlen));
        std::string expected = padded(c.expected);
        // Column 38 holds 'B' only for blocked format D, and columns 50 and 51 hold "00"; every
        // other column past the lengths stays blank.
        expected[38] = c.format == 'D' ? 'B' : ' ';
        expected.replace(50, 2, "00");
        EXPECT_EQ(text(l), expected);
        file_data f{};
        ASSERT_EQ(read_hdr2(text(l).data(), 80, "HDR2", &f), 0);
        EXPECT_EQ(f.format, c.format);
        EXPECT_EQ(f.blen, c.blen);
        EXPECT_EQ(f.rlen, c.rlen);
        // Blocking is set only for format D.
        EXPECT_EQ(f.blocking, c.format == 'D' ? TRUE : FALSE);
    }
    ansi_hdr2 l;
    // A block length of 100000 needs six digits, one more than the field holds, so build_hdr2
    // refuses it.
    EXPECT_FALSE(build_hdr2(&l, "EOF2", 'F', 100000, 10));
}

TEST(AnsiLabels, Hdr2WithNonsenseFieldsIsRefused)
{
    const char *cases[] = {
        "HDR2X0102401000",   // no such format
        "HDR2D01a2401000",   // a letter in the block length
        "HDR2D 102401000",   // a blank in it
        "HDR2F0000000000",   // lengths of 0
        "HDR2F9999999999",   // a block longer than the buffer
        "HDR2D0102402000",   // blocked records longer than the block
        "HDR2F01024 1000",   // a blank in the record length
        "EOF2D0102401000",   // the wrong label
    };
    for (const char *c : cases) {
        file_data f{};
        EXPECT_EQ(read_hdr2(padded(c).data(), 80, "HDR2", &f), atl_faulty_structure) << c;
    }
    // Unblocked fixed records may be longer than the block field says, but not than the buffer.
    file_data f{};
    EXPECT_EQ(read_hdr2(padded("HDR2F0102402000").data(), 80, "HDR2", &f), 0);
    EXPECT_EQ(read_hdr2(padded("HDR2F0102402000").data(), 81, "HDR2", &f), atl_faulty_structure);
}

TEST(AnsiLabels, Hdr4ExtendsTheFileName)
{
    file_data f{};
    // The name fills all 17 HDR1 characters; HDR4 then carries the rest of it.
    ASSERT_EQ(read_hdr1(padded("HDR1A_LONG_RUN_NAME_T").data(), 80, "HDR1", &f), 0);
    EXPECT_EQ(f.hdr34, FALSE);
    std::string hdr4 = padded("HDR4HAT_GOES_ON");
    ASSERT_EQ(read_hdr4(hdr4.data(), 80, &f), 0);
    EXPECT_EQ(f.hdr34, TRUE);
    // HDR4's text is appended right after the 17 characters, and the name is kept blank-padded to
    // 80.
    EXPECT_EQ(std::string(f.filename, 80), padded("A_LONG_RUN_NAME_THAT_GOES_ON"));
    // An HDR4 shorter than a full record is refused.
    EXPECT_EQ(read_hdr4(hdr4.data(), 40, &f), atl_faulty_structure);
    long count;
    ansi_hdr1 bad;
    // The block count field holds a letter, so no count is read.
    memcpy(&bad, padded("EOF1RUN1             RUNA  00010001000100 98045 00000 00x001").data(), 80);
    EXPECT_EQ(read_block_count(&bad, &count), atl_faulty_structure);
}

TEST(AnsiLabels, RecordFormatChoice)
{
    struct {
        int blen, rlen;
        char format;
    } cases[] = {
        {32768, 32768, 'F'}, {65536, 1000, 'D'}, {1024, 1000, 'D'}, {1024, 1021, 'F'},
        {1024, 1020, 'D'}, {32768, 9995, 'D'}, {32768, 9996, 'F'}, {32768, 9999, 'F'}, {32768, 10000, 'F'},
    };
    // The choice flips between neighbouring record lengths, 1020 to 1021 for a 1024-byte block and
    // 9995 to 9996 for 32768, so these pairs pin down where it changes.
    for (const auto &c : cases)
        EXPECT_EQ(atl_record_format(c.blen, c.rlen), c.format) << c.blen << " " << c.rlen;
}

TEST(AtlCatalogue, TextsAndUnknownCodes)
{
    struct {
        int code;
        int answer;
        const char *text;
    } cases[] = {
        {0, 0, "successful completion\n"},
        {-12, 0, "atlopen: faulty file structure (not ansi tape?)\n"},
        {-81, 0, "atl: stream idinvalid\n"},
        {-7, -1, "unknown error\n"},
        {5, -1, "unknown error\n"},
    };
    for (const auto &c : cases) {
        // atlperror_ writes its text to stderr and returns 0 for a known code; for any other code
        // it prints "unknown error" and returns -1.
        testing::internal::CaptureStderr();
        int code = c.code;
        EXPECT_EQ(atlperror_(&code), c.answer);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.text);
    }
    EXPECT_EQ(atlversion(), 20);
}

} // namespace
