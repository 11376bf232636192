// The TAGS configuration reader and translator init: records accepted with the tables they fill,
// records refused with their message, lines skipped, and a configuration that stops half-way
// failing the init.
#include <gtest/gtest.h>

#include <string>

#include "cf_path.h"
#include "tags_config.h"
#include "tags_tables.h"
#include "tags_translator.h"
#include "temp_dir.h"
#include "test_host.h"

namespace {

// Each test starts from test_host::reset(). init_with then writes the configuration and runs the
// real init, so the tags:: tables read afterwards are the ones that init left behind.
struct tags_config : ::testing::Test {
    temp_dir dir;
    // Holds what the last init printed. It is used both to compare messages and as the text shown
    // when an assertion fails.
    std::string output;

    void SetUp() override { test_host::reset(); }

    // Reads text as the configuration through the translator's init.
    int init_with(const std::string &text)
    {
        // The file goes into the scratch directory, and build_cf_file is given the directory, not
        // the file: the open error below shows the name as the directory plus "/.tarvik.cf".
        dir.write(".tarvik.cf", text);
        EXPECT_TRUE(build_cf_file(dir.path.c_str()));
        // Only the init is captured, because its messages, including the closing "completed" line,
        // go to stdout.
        testing::internal::CaptureStdout();
        int rc = tags_translator_init();
        output = testing::internal::GetCapturedStdout();
        return rc;
    }
};

TEST_F(tags_config, module_record_in_capitals_fills_the_module_tables)
{
    // The fields are name, VSN, pattern type, channels, data bits and base group, and the keyword
    // is matched in any case. With 12 data bits the masks split a 16-bit word into 0x0FFF for data
    // and 0x000F for the 4 bits above them; with 16 data bits the second mask is 0.
    ASSERT_EQ(init_with("MODULE adc1 3 0 16 12 10\nModule t4 200 4 2 16 255\n"), 0) << output;
    EXPECT_EQ(output, "Tags Fera format translator init completed ...\n");
    EXPECT_EQ(tags::module_vsn[3], 1);
    EXPECT_EQ(tags::module_chans[3], 16);
    EXPECT_EQ(tags::module_datamask[3], 0x0FFF);
    EXPECT_EQ(tags::module_samask[3], 0x000F);
    EXPECT_EQ(tags::module_basegroup[3], 10);
    EXPECT_EQ(tags::module_pattern[200], 4);
    EXPECT_EQ(tags::module_datamask[200], 0xFFFF);
    EXPECT_EQ(tags::module_samask[200], 0);
    EXPECT_EQ(tags::module_count, 2);
    // The list keeps record order, so the second record's VSN 200 sits at index 1.
    EXPECT_EQ(tags::modulelist_vsn[1], 200);
    EXPECT_EQ(tags::use_groups, 0);
}

TEST_F(tags_config, group_records_number_items_from_zero_by_address_word)
{
    // Each item is VSN:sub-address, filed under the word VSN + 256 × sub-address and numbered by
    // its place in the record: 3:1 gives 259 and 255:2 gives 767. A group with no items is
    // accepted with length 0.
    ASSERT_EQ(init_with("module adc 3 0 16 12 10\ngroup 5 3:0 3:1 3:63 255:2\ngroup 6\n"), 0) << output;
    EXPECT_EQ(tags::use_groups, 1);
    EXPECT_EQ(tags::groups_len[5], 4);
    EXPECT_EQ(tags::groups_len[6], 0);
    const int words[] = {3, 259, 3 + 63 * 256, 255 + 512};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(tags::groups_defined[words[i]], 5) << i;
        EXPECT_EQ(tags::items_defined[words[i]], i) << i;
    }
    // Words that no item names stay at -1 in both tables.
    EXPECT_EQ(tags::groups_defined[4], -1);
    EXPECT_EQ(tags::items_defined[4], -1);
}

TEST_F(tags_config, init_clears_the_group_tables_of_an_earlier_configuration)
{
    // The second configuration has no group record, so any group entry still present would have to
    // come from the first.
    ASSERT_EQ(init_with("group 5 3:0\n"), 0);
    ASSERT_EQ(init_with("module adc 3 0 16 12 10\n"), 0);
    EXPECT_EQ(tags::use_groups, 0);
    EXPECT_EQ(tags::groups_defined[3], -1);
    EXPECT_EQ(tags::groups_len[5], 0);
}

TEST_F(tags_config, lines_with_other_keywords_are_reported_and_skipped)
{
    // Only a line whose first character is # counts as a comment; an empty line and one with
    // leading spaces are reported. The trailing spaces without a newline produce no message, and
    // the good record after the bad ones is still read.
    ASSERT_EQ(init_with("frobnicate 1 2\n\n  # not a comment\n# a comment\nmodule adc 3 0 16 12 10\n   "), 0);
    EXPECT_EQ(output, "Tags Fera init: Invalid record frobnicate 1 2\n"
                      "Tags Fera init: Invalid record \n"
                      "Tags Fera init: Invalid record   # not a comment\n"
                      "Tags Fera format translator init completed ...\n");
    EXPECT_EQ(tags::module_chans[3], 16);
}

struct refused_case {
    const char *what;
    std::string text;
    std::string message;
};

// The n= in the generic message counts the numbers parsed before the record was refused: three for
// the short module record, none for group x, and one for 3: without a sub-address. The limits
// shown are VSN 0 to 255, up to 32 channels, up to 16 data bits, base group and group up to 255,
// pattern up to 4, sub-address up to 63, 64 module records, and 254 characters even for a comment.
const refused_case refused_cases[] = {
    {"module, three numbers", "module adc1 3 0 16\n", "Tags Fera init: Invalid config record <module adc1 3 0 16> n=3\n"},
    {"VSN 256", "module a 256 0 16 12 10\n", "Tags Fera init: Invalid VSN value 256\n"},
    {"VSN -1", "module a -1 0 16 12 10\n", "Tags Fera init: Invalid VSN value -1\n"},
    {"33 channels", "module a 3 0 33 12 10\n", "Tags Fera init: Invalid NCHANS value 33\n"},
    {"17 data bits", "module a 3 0 16 17 10\n", "Tags Fera init: Invalid NDATABITS value 17\n"},
    {"base group 256", "module a 3 0 16 12 256\n", "Tags Fera init: Invalid BASEGROUP value 256\n"},
    {"pattern type 5", "module a 3 5 16 12 10\n", "Tags Fera init: Invalid PATTERN value 5\n"},
    {"65 modules", [] { std::string s; for (int i = 0; i < 65; i++) s += "module a 3 0 16 12 10\n"; return s; }(),
     "Tags Fera init: Too many module records, at most 64\n"},
    {"group without number", "group x 3:0\n", "Tags Fera init: Invalid config record <group x 3:0> n=0\n"},
    {"item abc: the whole line", "group 5 3:0 abc\n", "Tags Fera init: Invalid config record <group 5 3:0 abc> n=0\n"},
    {"no id= form", "group 5 id=4 3:0\n", "Tags Fera init: Invalid config record <group 5 id=4 3:0> n=0\n"},
    {"item without sa", "group 5 3:\n", "Tags Fera init: Invalid config record <group 5 3:> n=1\n"},
    {"group 256", "group 256 3:0\n", "Tags Fera init: Invalid GROUP value 256\n"},
    {"item sa 64", "group 5 3:64\n", "Tags Fera init: Invalid address 3:64 in group 5\n"},
    {"item VSN -1", "group 5 -1:0\n", "Tags Fera init: Invalid address -1:0 in group 5\n"},
    {"255 characters", "#" + std::string(254, 'x') + "\n", "Tags Fera init: Record longer than 254 characters\n"},
};

TEST_F(tags_config, refused_records_fail_the_init_with_their_message)
{
    for (const refused_case &c : refused_cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own init. The test uses find rather than equality because other
        // messages may come before the expected one.
        EXPECT_EQ(init_with(c.text), -1);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
}

// A reader that stops at an error has entered only part of the wiring: a sort with it would
// quietly lose every channel of the records after the error.
TEST_F(tags_config, a_configuration_read_half_way_fails_the_init_and_keeps_what_came_before)
{
    // The reader stops at the third record, so the fourth module (VSN 4) is never entered, while
    // the first module and its group stay.
    EXPECT_EQ(init_with("module adc 3 0 16 12 10\ngroup 5 3:0\nmodule bad 300 0 16 12 10\nmodule t 4 0 16 12 20\n"), -1);
    EXPECT_NE(output.find("Tags Fera init: Invalid VSN value 300\n"), std::string::npos);
    EXPECT_EQ(tags::module_chans[3], 16);
    EXPECT_EQ(tags::groups_defined[3], 5);
    EXPECT_EQ(tags::module_chans[4], 0);
}

TEST_F(tags_config, a_missing_or_unnamed_file_fails_the_init)
{
    // The file is absent, yet build_cf_file still succeeds; the failure shows up only when init
    // tries to open it.
    ASSERT_TRUE(build_cf_file((dir.path / "absent").c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(tags_translator_init(), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Tags Fera init: File open error <" + dir.file("absent") +
                                                          "/.tarvik.cf> ... \n "),
              std::string::npos);
    // An empty cf_file gives the separate "not specified" message instead of an open error.
    cf_file[0] = '\0';
    testing::internal::CaptureStdout();
    EXPECT_EQ(tags_translator_init(), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Tags Fera init:Config file not specified ... \n "),
              std::string::npos);
}

} // namespace
