// The built tags_disc and xsys_list_disc plug-ins, loaded as the runtime loads them: their start
// and close messages, the TAGS block reader's byte orders and data lengths, and the list
// translator behind the Xsys record reader.
#include <gtest/gtest.h>

#include <string>

#include "eurogam_events.h"
#include "plugin_fixture.h"
#include "tarvikstats.h"

namespace {

using datagen::words;

// Both fixtures load the built plug-in by name through disc_plugin_fixture. That fixture also
// supplies open_run_file, read, buffer, offset and the scratch dir used below.
struct tags_disc : disc_plugin_fixture {
    input_plugin &p = loaded("tags_disc");
};

struct xsys_list_disc : disc_plugin_fixture {
    input_plugin &p = loaded("xsys_list_disc");
};

// A TAGS disc block of 32768 bytes whose header states its own order.
datagen::bytes tags_block(const words &data, int16_t data_endian = 1, std::optional<int32_t> nbytes = std::nullopt,
                          bool stored_swapped = false)
{
    // Every block is 32768 bytes. data_endian, nbytes and stored_swapped go straight to the
    // generator, so a test can build a header that disagrees with its own byte order.
    return datagen::eurogam_block(data, {32768, 1, data_endian, nbytes, stored_swapped});
}

words data_words(const char *buffer, int count)
{
    // The data starts 24 bytes into the block, after the header; this is the offset that read
    // reports.
    const uint16_t *w = reinterpret_cast<const uint16_t *>(buffer + 24);
    return words(w, w + count);
}

TEST_F(tags_disc, starts_and_closes_with_its_messages)
{
    open_run_file(p, {tags_block({0xFFFF, 0x8003})});
    EXPECT_EQ(input_handler_type, 2);
    EXPECT_EQ(test_host::messages().front().text, "Starting Tags Disc input handler ...\n");
    // Two data words give 4 bytes.
    EXPECT_EQ(read(p), 4) << "the header's length of the data";
    EXPECT_EQ(read(p), 0);
    p.close(1, 0);
    EXPECT_EQ(test_host::messages().back().text, "Tags stream 1: Closed\n");
}

TEST_F(tags_disc, data_byte_order_and_length)
{
    struct order_case {
        const char *what;
        int16_t data_endian;
        std::optional<int32_t> nbytes;
        bool stored_swapped;
        int result;
    };
    const words data{0x1234, 0x5678, 0x9ABC, 0xDEF0};
    // whole is every byte after the 24-byte header. read returns it when the length in the header
    // cannot be used.
    const int whole = 32768 - 24;
    // data_endian 1 is the reader's own order, and 256 is 1 with its bytes swapped. When it is 0,
    // the length decides: 0x1000 fits the block and is taken, while 0x9000 does not, so the block
    // is left as read. A length of 0x08000000 is 8 with its bytes reversed. In every case the four
    // words come back in the order written.
    const order_case cases[] = {
        {"same order", 1, std::nullopt, false, 8},
        {"opposite order", 256, std::nullopt, true, 8},
        {"unstated order, nbytes 0x1000: swapped", 0, 0x1000, true, 0x1000},
        {"unstated order, nbytes 0x9000: left as read, all that was read", 0, 0x9000, false, whole},
        {"a length in the opposite byte order", 1, 0x08000000, false, 8},
        {"a length past the block: all that was read", 1, 0x7FFFFFFF, false, whole},
        {"a negative length: all that was read", 1, -8, false, whole},
    };
    for (const order_case &c : cases) {
        SCOPED_TRACE(c.what);
        test_host::reset();
        open_run_file(p, {tags_block(data, c.data_endian, c.nbytes, c.stored_swapped)});
        ASSERT_EQ(read(p), c.result);
        EXPECT_EQ(offset, 24);
        EXPECT_EQ(data_words(buffer.data(), 4), data);
        p.close(1, 0);
    }
}

TEST_F(tags_disc, blocks_without_data_are_passed_over_and_a_short_final_block_ends_the_run)
{
    // The empty block yields no read. The 10-byte third block is shorter than a header and ends
    // the run.
    open_run_file(p, {tags_block({}), tags_block({0xFFFF, 0x8003, 0x0001}),
                      datagen::bytes(10, 0x11)});
    EXPECT_EQ(read(p), 6);
    EXPECT_EQ(data_words(buffer.data(), 3), (words{0xFFFF, 0x8003, 0x0001}));
    EXPECT_EQ(read(p), 0);
}

TEST_F(tags_disc, a_data_byte_order_the_header_cannot_state_fails_the_read)
{
    open_run_file(p, {tags_block({1, 2}, 2)});
    // This is set so the message names block 4. The flag of 1 marks the message as an error, and
    // eof stays unset.
    input_blocks_read = 4;
    EXPECT_EQ(read(p), -1);
    EXPECT_EQ(test_host::messages().back().text, "***error: bad header format: stream 1 block 4\n");
    EXPECT_EQ(test_host::messages().back().flag, 1);
    EXPECT_EQ(input_eof_reached, 0);
}

TEST_F(tags_disc, translator_init_fails_when_the_configuration_stops_at_an_error)
{
    // The second record's base group 999 is above 255. init still returns 1; only translator_init
    // fails.
    dir.write(".tarvik.cf", "module adc 3 0 16 12 10\nmodule adc 3 0 16 12 999\n");
    EXPECT_EQ(p.init(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.translator_init(), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Tags Fera init: Invalid BASEGROUP value 999\n"),
              std::string::npos);
}

TEST_F(xsys_list_disc, needs_no_configuration_and_translates_each_word_to_a_group)
{
    // No .tarvik.cf has been written for this fixture.
    EXPECT_EQ(p.translator_init(), 0) << "there is no configuration file";
    std::vector<words> blocks = datagen::xsys_data_blocks({datagen::xsys_event({0x0123, 0x0456, 0x0789})});
    open_run_file(p, on_disc(blocks));
    EXPECT_EQ(test_host::messages().front().text, "Starting Xsys Disc input handler ...\n");
    int n = read(p);
    ASSERT_GT(n, 0);
    test_host::queue_read_block(buffer.data(), offset, n);
    // There is room for 64 words plus one translated event and its terminator, because translate
    // is given out.data() + 64 as its end.
    words out(64 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    int bytes = p.translate(1, out.data(), out.data() + 64);
    out.resize(static_cast<size_t>(bytes > 0 ? bytes / 2 : 0));
    // The three words become items of groups 1, 2 and 3 in turn. They are framed by 0xFFFF and the
    // length (6 + 2) × 2 = 16 bytes, then closed by 0xFFFF 0x0000.
    EXPECT_EQ(out, (words{0xFFFF, 16, 0x4101, 0x0123, 0x4102, 0x0456, 0x4103, 0x0789, 0xFFFF, 0x0000}));
    EXPECT_EQ(read(p), 0);
    p.close(1, 0);
    EXPECT_EQ(test_host::messages().back().text, "Xsys stream 1: Closed\n");
}

} // namespace
