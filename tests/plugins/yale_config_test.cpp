// The Yale configuration reader: records it accepts with the tables they fill, and every record
// it refuses with its message.
#include <gtest/gtest.h>

#include <string>

#include "cf_path.h"
#include "temp_dir.h"
#include "test_host.h"
#include "yale_config.h"
#include "yale_tables.h"

namespace {

// Each test gets a fresh temp_dir, and SetUp clears the test host and the Yale tables so tables
// filled by one test do not carry into the next.
struct yale_config : ::testing::Test {
    temp_dir dir;
    // Holds the stdout captured during the last read_config call; failures print it, and the
    // refusal cases search it.
    std::string output;

    void SetUp() override
    {
        test_host::reset();
        yale::clear_tables();
    }

    // Writes the text as .tarvik.cf in the temp directory and points the config path there with
    // build_cf_file. It then runs cf_file_init with stdout captured and returns the result, which
    // is 0 when the reader accepts and -1 when it refuses in these tests. Capture has to start
    // before the call and be collected after it, or the messages go to the terminal and output
    // stays stale.
    int read_config(const std::string &text)
    {
        dir.write(".tarvik.cf", text);
        EXPECT_TRUE(build_cf_file(dir.path.c_str()));
        testing::internal::CaptureStdout();
        int rc = yale::cf_file_init();
        output = testing::internal::GetCapturedStdout();
        return rc;
    }
};

TEST_F(yale_config, group_records_fill_the_tables)
{
    ASSERT_EQ(read_config("# wiring of run 7\n"
                          "\n"
                          "group 5 0:1 0:2 7:3\n"
                          "  anything 200 14:15\n"),
              0)
        << output;
    // The indented second line starts with a word other than group, yet the test expects it to
    // fill group 200 with one item, just as the first record fills group 5 with three.
    EXPECT_EQ(yale::groups_len[5], 3);
    EXPECT_EQ(yale::groups_len[200], 1);
    // Addresses index the tables as vsn * 16 + sa, so 7:3 is word 115 and 14:15 is word 239. The
    // item number is the position in the record. Words 0 (0:0) and 3 (0:3) are not wired and must
    // read -1 in both tables.
    struct {
        int word, group, item;
    } const wired[] = {{1, 5, 0}, {2, 5, 1}, {7 * 16 + 3, 5, 2}, {14 * 16 + 15, 200, 0}, {0, -1, -1}, {3, -1, -1}};
    for (const auto &w : wired) {
        EXPECT_EQ(yale::groups_defined[w.word], w.group) << w.word;
        EXPECT_EQ(yale::items_defined[w.word], w.item) << w.word;
    }
}

// Sixteen items is the most a group may hold; the seventeen-item record in refused_cases is
// refused.
TEST_F(yale_config, sixteen_items_fill_a_group)
{
    std::string line = "group 9";
    for (int sa = 0; sa < 16; sa++)
        line += " 4:" + std::to_string(sa);
    ASSERT_EQ(read_config(line + "\n"), 0) << output;
    EXPECT_EQ(yale::groups_len[9], 16);
    // 4:15 is word 4*16+15 = 79 and the sixteenth item, so its index is 15.
    EXPECT_EQ(yale::items_defined[4 * 16 + 15], 15);
}

// A record the reader must refuse: a label for failure output, the config text, and a substring
// that must appear in stdout.
struct refused_case {
    const char *what;
    std::string text;
    std::string message;
};

// Messages are matched as substrings. Some entries give the whole line with its "Yale init: "
// prefix and newline, others only the middle. In the last case, "group 1 " plus 260 digits passes
// the 254-character limit.
const refused_case refused_cases[] = {
    {"keyword only", "group\n", "Yale init: Invalid config record <group>\n"},
    {"group not a number", "group x 1:1\n", "Yale init: Invalid config record <group x 1:1>\n"},
    {"group with trailing text", "group 5x 1:1\n", "Invalid config record <group 5x 1:1>"},
    {"item not vsn:sa", "group 5 1:1 abc\n", "Yale init: Invalid config record <group 5 1:1 abc>\n"},
    {"item with trailing text", "group 5 1:1q\n", "Invalid config record <group 5 1:1q>"},
    {"group 256", "group 256 1:1\n", "Yale init: Invalid group 256 in record <group 256 1:1>\n"},
    {"group -1", "group -1 1:1\n", "Invalid group -1"},
    {"VSN 16", "group 5 16:0\n", "Yale init: Invalid address 16:0 in group 5\n"},
    {"sub-address 16", "group 5 0:16\n", "Invalid address 0:16 in group 5"},
    {"negative VSN", "group 5 -1:0\n", "Invalid address -1:0"},
    {"seventeen items", "group 5 1:0 1:1 1:2 1:3 1:4 1:5 1:6 1:7 1:8 1:9 1:10 1:11 1:12 1:13 1:14 1:15 2:0\n",
     "Yale init: Group 5 has more than 16 items\n"},
    {"channel in two groups", "group 1 3:4\ngroup 2 3:5 3:4\n", "Yale init: Address 3:4 already in group 1\n"},
    {"channel twice in a group", "group 1 3:4 3:4\n", "Address 3:4 already in group 1"},
    {"group given twice", "group 1 3:4\ngroup 1 3:5\n", "Yale init: Group 1 defined twice\n"},
    {"line too long", "group 1 " + std::string(260, '1') + "\n", "Yale init: Record longer than 254 characters\n"},
};

// SetUp runs once for the whole loop, so the tables are cleared for each case; otherwise groups
// left by an earlier case would make a later one fail for the wrong reason.
TEST_F(yale_config, refused_records)
{
    for (const refused_case &c : refused_cases) {
        yale::clear_tables();
        EXPECT_EQ(read_config(c.text), -1) << c.what;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.what << ": " << output;
    }
}

// The reader stops at the bad record but keeps what it has stored. Word 52 (3:4) stays in group 1,
// and word 53 (3:5), from the failing record's valid first item, is already in group 2 before
// "bad" is reached.
TEST_F(yale_config, entries_before_an_error_stay)
{
    EXPECT_EQ(read_config("group 1 3:4\ngroup 2 3:5 bad\n"), -1);
    EXPECT_EQ(yale::groups_defined[3 * 16 + 4], 1);
    EXPECT_EQ(yale::groups_defined[3 * 16 + 5], 2);
}

// cf_file is emptied by hand to reach the "not specified" path. build_cf_file then points it at a
// directory where no .tarvik.cf was written, which gives the open error. Both expected strings
// must match exactly, including the trailing " ... \n ".
TEST_F(yale_config, missing_file_and_path)
{
    cf_file[0] = '\0';
    testing::internal::CaptureStdout();
    EXPECT_EQ(yale::cf_file_init(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Yale init:Config file not specified ... \n ");

    ASSERT_TRUE(build_cf_file(dir.path.c_str()));
    testing::internal::CaptureStdout();
    EXPECT_EQ(yale::cf_file_init(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Yale init: File open error <" + dir.file(".tarvik.cf") + "> ... \n ");
}

} // namespace
