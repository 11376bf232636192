// The tape input handler over a scripted tape library: waiting for a tape and giving up, volume
// changes, positioning inside a file and the reading of Xsys record blocks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fake_tape_library.h"
#include "run_files.h"
#include "tape_handler.h"
#include "tape_mount.h"
#include "tarvikinput.h"
#include "test_host.h"

extern "C" {
int input_handler_init(void);
int input_handler_open(int stream);
int input_handler_read(int stream, char *buffer, int *offset);
int input_handler_close(int stream, int mode);
int input_handler_setpos(int stream, int blockno);
}

namespace {

using fake_tape::count;
using fake_tape::now;

struct tape_handler : ::testing::Test {
    std::vector<char> buffer = std::vector<char>(TARVIK_MAX_BLOCK_LENGTH);
    int offset = -1;

    void SetUp() override
    {
        test_host::reset();
        fake_tape::reset();
        input_run_state = 0;
        setenv("TARVIK_TAPE_WAIT", "0", 1);
        unsetenv("TARVIK_TAPE_RETRIES");
        ASSERT_EQ(input_handler_init(), 1);
        name_run("RUNA", "RUN1");
    }

    void name_run(const char *volume, const char *file)
    {
        datarec &r = test_host::control().input[0].data_record;
        std::memset(&r, 0, sizeof r);
        std::strcpy(r.vol_name, volume);
        std::strcpy(r.file_name, file);
        std::strcpy(test_host::control().input[0].device, "st0");
    }

    int read() { return input_handler_read(1, buffer.data(), &offset); }

    bool logged_error(const std::string &part) const
    {
        for (const test_host::message &m : test_host::messages())
            if (m.flag == 1 && m.text.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// A tape record as the handler reads it: the block's words in our byte order.
std::vector<char> record_of(const datagen::words &w)
{
    std::vector<char> r(w.size() * 2);
    std::memcpy(r.data(), w.data(), r.size());
    return r;
}

datagen::words data_block()
{
    return datagen::xsys_data_blocks({datagen::xsys_event(datagen::fera_module(3, {0x1005}))}).front();
}

TEST_F(tape_handler, waits_while_the_drive_is_not_on_line_then_opens_from_the_start)
{
    now().mounts = {{-2, EIO}, {-2, EIO}};
    EXPECT_EQ(input_handler_open(1), 0);
    EXPECT_EQ(count("mount"), 3);
    ASSERT_EQ(count("open"), 1);
    EXPECT_EQ(fake_tape::calls().back().a, 1);   // searched from the start of the volume
    EXPECT_STREQ(test_host::control().input[0].data_record.last_file_name, "RUN1");
}

// Every way of not getting the tape fails the open: nothing is read from a volume never mounted.
TEST_F(tape_handler, a_tape_not_mounted_fails_the_open)
{
    struct cause {
        const char *name;
        std::deque<fake_tape::mount_answer> mounts;
        int stop_at_call;
        const char *retries;
        const char *message;   // logged as an error, or null
    };
    const std::deque<fake_tape::mount_answer> never(20, {-2, EIO});
    const cause causes[] = {
        {"run state stops the wait", never, 2, nullptr, "gave up waiting for tape RUNA on drive st0"},
        {"too many retries", never, -1, "3", "Opening tape device...too many retries"},
        {"drive cannot be opened", {{-2, ENODEV}}, -1, nullptr, nullptr},
        {"wrong volume", {{-4, 0}}, -1, nullptr, nullptr},
    };
    for (const cause &c : causes) {
        SetUp();
        now().mounts = c.mounts;
        now().mount_calls_before_stop = c.stop_at_call;
        if (c.retries)
            setenv("TARVIK_TAPE_RETRIES", c.retries, 1);
        EXPECT_EQ(input_handler_open(1), -1) << c.name;
        EXPECT_EQ(count("open"), 0) << c.name;
        EXPECT_EQ(read(), 0) << c.name;
        if (c.message) {
            EXPECT_TRUE(logged_error(c.message)) << c.name;
        }
        if (c.retries) {
            EXPECT_EQ(count("mount"), 4) << c.name;
        }
    }
}

TEST_F(tape_handler, end_of_volume_is_told_apart_from_other_open_failures)
{
    now().opens = {-11, -14};
    EXPECT_EQ(input_handler_open(1), -2);
    EXPECT_EQ(input_handler_open(1), -1);
    // The volume stays mounted; after a failed search the next one starts from the beginning.
    EXPECT_EQ(input_handler_open(1), 0);
    EXPECT_EQ(count("mount"), 1);
    EXPECT_EQ(fake_tape::calls().back().a, 1);
}

TEST_F(tape_handler, the_next_file_of_the_same_volume_is_found_in_tape_order)
{
    ASSERT_EQ(input_handler_open(1), 0);
    name_run("RUNA", "RUN2");
    ASSERT_EQ(input_handler_open(1), 0);
    EXPECT_EQ(count("mount"), 1);
    EXPECT_EQ(count("dismount"), 0);
    const fake_tape::call &open = fake_tape::calls().back();
    EXPECT_EQ(open.text, "RUN2");
    EXPECT_EQ(open.a, 0);   // no rewind
    const fake_tape::call &close = fake_tape::calls()[fake_tape::calls().size() - 2];
    EXPECT_EQ(close.name, "close");
    EXPECT_EQ(close.a, 0);

    name_run("RUNB", "RUN7");
    ASSERT_EQ(input_handler_open(1), 0);
    EXPECT_EQ(count("dismount"), 1);
    EXPECT_EQ(count("mount"), 2);
    EXPECT_EQ(fake_tape::calls().back().a, 1);
}

TEST_F(tape_handler, positioning_to_the_first_block_rewinds_the_open_file)
{
    EXPECT_EQ(input_handler_setpos(1, 1), -1);   // no file open
    ASSERT_EQ(input_handler_open(1), 0);
    now().records = {record_of(data_block()), record_of(data_block())};
    ASSERT_GT(read(), 0);
    EXPECT_EQ(ti[0].block_offset, 2);
    EXPECT_EQ(input_handler_setpos(1, 1), 0);
    EXPECT_EQ(count("rewind"), 1);
    EXPECT_EQ(count("open"), 1);   // not opened a second time
    EXPECT_EQ(ti[0].block_offset, 1);

    now().rewind_result = -62;
    EXPECT_EQ(input_handler_setpos(1, 0), -1);
    EXPECT_TRUE(logged_error("unable to rewind tape on stream 1"));
}

TEST_F(tape_handler, positioning_further_skips_records_and_a_failed_skip_fails)
{
    ASSERT_EQ(input_handler_open(1), 0);
    EXPECT_EQ(input_handler_setpos(1, 5), 0);
    EXPECT_EQ(fake_tape::calls().back().name, "skip");
    EXPECT_EQ(fake_tape::calls().back().a, 4);
    EXPECT_EQ(ti[0].block_offset, 5);

    now().skip_result = -73;
    EXPECT_EQ(input_handler_setpos(1, 9), -1);
    EXPECT_TRUE(logged_error("***error: Stream 1, skipping to block 9 for file RUN1 on tape RUNA"));
    EXPECT_EQ(ti[0].block_offset, 5);
}

// The library skips only fixed-format files: the records of a variable-format one are read past,
// and the next read returns the block asked for.
TEST_F(tape_handler, positioning_in_a_variable_format_file_reads_past_the_records)
{
    ASSERT_EQ(input_handler_open(1), 0);
    now().skip_result = -72;
    datagen::words third = data_block();
    third[5] = 0x8002;   // the event id, to know the block again
    now().records = {record_of(data_block()), record_of(data_block()), record_of(third)};
    EXPECT_EQ(input_handler_setpos(1, 3), 0);
    EXPECT_EQ(count("read"), 2);
    EXPECT_EQ(ti[0].block_offset, 3);
    ASSERT_GT(read(), 0);
    EXPECT_EQ(std::memcmp(buffer.data(), third.data(), third.size() * 2), 0);

    // A file that ends before the block fails the positioning.
    now().records = {record_of(data_block())};
    EXPECT_EQ(input_handler_setpos(1, 6), -1);
}

TEST_F(tape_handler, comment_blocks_are_skipped_and_counted)
{
    ASSERT_EQ(input_handler_open(1), 0);
    datagen::words data = data_block();
    now().records = {record_of(datagen::xsys_comment_block("run start", 0x80FF)), record_of(data)};
    int n = read();
    ASSERT_EQ(n, data[0] - 8);   // from the first event to the end of the block
    EXPECT_EQ(offset, 8);
    EXPECT_EQ(std::memcmp(buffer.data(), data.data(), data.size() * 2), 0);   // not byte-swapped
    EXPECT_EQ(ti[0].block_offset, 3);
    EXPECT_EQ(read(), 0);
    ASSERT_EQ(input_handler_close(1, 0), 0);
    EXPECT_EQ(read(), 0);   // no file open
}

TEST_F(tape_handler, a_record_longer_than_a_host_buffer_is_cut_to_it)
{
    ASSERT_EQ(input_handler_open(1), 0);
    datagen::words big(20000, 0);
    big[0] = 40000;   // blength
    big[1] = 8;
    now().records = {record_of(big)};
    int n = read();
    EXPECT_GT(n, 0);
    EXPECT_LE(n + offset, TARVIK_MAX_BLOCK_LENGTH);
}

TEST_F(tape_handler, a_read_error_ends_the_file_with_a_message)
{
    ASSERT_EQ(input_handler_open(1), 0);
    now().records = {record_of(data_block())};
    now().read_error = -41;
    ASSERT_GT(read(), 0);
    EXPECT_EQ(read(), -1);
    bool told = false;
    for (const test_host::message &m : test_host::messages())
        told = told || m.text == "***error: bad block read: stream 1 block 2\n";
    EXPECT_TRUE(told);
}

} // namespace

// Each deliverable waits for its operator as its acquisition's staff expect.
TEST(tape_mount_waits, depend_on_the_deliverable)
{
    struct {
        const char *deliverable;
        int first, later, verbosity;
    } cases[] = {{"Xsys", 10, 30, 5}, {"Yale", 60, 60, 0}, {"Gammasphere", 10, 60, 0}};
    for (const auto &c : cases) {
        mount_waits w = mount_waits_of(c.deliverable);
        EXPECT_EQ(w.first, c.first) << c.deliverable;
        EXPECT_EQ(w.later, c.later) << c.deliverable;
        EXPECT_EQ(w.verbosity, c.verbosity) << c.deliverable;
    }
}
