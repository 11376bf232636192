// The xsys_net plug-in, loaded as the runtime loads it, against the data server on loopback: the
// events it translates equal those of a disc read of the same file through the same translator,
// whether the server delays answers past the reader's wait or drops them (the dropped blocks are
// counted and reported, nothing else is missing).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "disc_frame.h"
#include "list_translator.h"
#include "net_server.h"
#include "plugin_loader.h"
#include "run_files.h"
#include "temp_dir.h"
#include "test_host.h"
#include "xsys_record_reader.h"

namespace {

using datagen::words;
constexpr int block_length = 2048;
constexpr int first_event = 56; // after the block header that the server numbers

// Plain list events of 1 to 40 parameter words. Their ids stay below 200: the translator takes a
// block whose first event has a higher one for a bad block.
std::vector<words> list_events(int n)
{
    std::mt19937 rng(7);
    std::vector<words> events;
    for (int i = 0; i < n; i++) {
        words data(1 + rng() % 40);
        for (uint16_t &w : data)
            w = static_cast<uint16_t>(rng() & 0x7FFF);
        events.push_back(datagen::xsys_event(data, 1 + i % 100));
    }
    return events;
}

std::vector<datagen::bytes> run_blocks(int events)
{
    std::vector<datagen::bytes> blocks;
    for (const words &b : datagen::xsys_data_blocks(list_events(events), {block_length, first_event, -1}))
        blocks.push_back(datagen::big_endian(b));
    return blocks;
}

// Translates the block just read; the translated words, terminators included.
void translate_into(const char *buffer, int offset, int n, words &out, eurogam_translator_fn translate)
{
    test_host::queue_read_block(buffer, offset, n);
    words area(64 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    for (int r; (r = translate(1, area.data(), area.data() + 64)) > 0;)
        out.insert(out.end(), area.begin(), area.begin() + r / 2);
}

words disc_sort(const temp_dir &dir, const std::vector<datagen::bytes> &blocks)
{
    std::string path = dir.file("disc.dat");
    datagen::write_file(path, blocks);
    test_host::reset();
    test_host::set_input_file(1, path);
    event_block_length = block_length;
    EXPECT_EQ(disc_handler_open(1), 0);
    std::vector<char> buffer(TARVIK_MAX_BLOCK_LENGTH);
    words out;
    for (int n, offset = 0; (n = xsys_records_read(1, buffer.data(), &offset)) > 0;)
        translate_into(buffer.data(), offset, n, out, list_translate);
    disc_handler_close(1, false);
    return out;
}

struct served_run {
    net_server_result server;
    words out;
    unsigned long long skipped = 0;
    std::vector<test_host::message> messages;
};

// The server in a thread, the plug-in reading until the server says the run has ended; a
// watchdog ends the run state after 30 seconds, so that a fault cannot hang the test.
served_run net_sort(const temp_dir &dir, const std::vector<datagen::bytes> &blocks, net_server_options options)
{
    static input_plugin p = load_input_plugin("xsys_net");
    served_run run;
    EXPECT_TRUE(p.handle && p.error.empty()) << p.error;
    if (!p.handle || !p.error.empty())
        return run;
    auto skipped = reinterpret_cast<unsigned long long (*)(int)>(dlsym(p.handle, "input_handler_skipped_blocks"));
    std::string path = dir.file("served.dat");
    datagen::write_file(path, blocks);
    std::vector<std::string> served;
    EXPECT_TRUE(load_blocks(path, block_length, served));
    options.port = 0;
    options.block_length = block_length;
    std::promise<int> port;
    std::thread server([&] { serve_blocks(served, options, run.server, [&](int n) { port.set_value(n); }); });

    test_host::reset();
    test_host::set_basedir(dir.path.string());
    p.init();
    std::string source = "127.0.0.1 ignored.example";
    p.command(2, source.data());
    spyport = port.get_future().get();
    testing::internal::CaptureStdout();
    EXPECT_EQ(p.open(1), 0);
    input_run_state = 5;
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        input_run_state = 0;
    });
    std::vector<char> buffer(TARVIK_MAX_BLOCK_LENGTH);
    for (int n, offset = -1; (n = p.read(1, buffer.data(), &offset)) > 0;)
        translate_into(buffer.data(), offset, n, run.out, p.translate);
    done = true;
    watchdog.join();
    run.skipped = skipped ? skipped(1) : ~0ull;
    p.close(1, 0);
    testing::internal::GetCapturedStdout();
    server.join();
    run.messages = test_host::messages();
    return run;
}

TEST(xsys_net, delayed_answers_lose_no_block)
{
    temp_dir dir;
    std::vector<datagen::bytes> blocks = run_blocks(400);
    ASSERT_GE(blocks.size(), 8u);
    words expected = disc_sort(dir, blocks);
    net_server_options options;
    options.delay_every = 4;
    options.delay_ms = 1300; // past the reader's one-second wait: it asks again meanwhile
    served_run run = net_sort(dir, blocks, options);
    EXPECT_EQ(run.server.served, blocks.size());
    EXPECT_EQ(run.skipped, 0u);
    EXPECT_GT(expected.size(), blocks.size() * 100);
    EXPECT_EQ(run.out, expected) << "the same events as the disc read";
    ASSERT_GE(run.messages.size(), 2u);
    EXPECT_EQ(run.messages.front().text, "Starting Euroball Net input handler ...\n");
    EXPECT_EQ(run.messages.back().text, "Euroball stream 1: Closed\n");
}

TEST(xsys_net, dropped_answers_are_counted_and_reported)
{
    temp_dir dir;
    std::vector<datagen::bytes> blocks = run_blocks(400);
    ASSERT_GE(blocks.size(), 7u);
    blocks.resize(7);
    std::vector<datagen::bytes> arrived;
    for (size_t i = 0; i < blocks.size(); i++)
        if ((i + 1) % 3 != 0)
            arrived.push_back(blocks[i]);
    words expected = disc_sort(dir, arrived);
    net_server_options options;
    options.drop_every = 3;
    served_run run = net_sort(dir, blocks, options);
    EXPECT_EQ(run.server.dropped, 2u);
    EXPECT_EQ(run.skipped, 2u) << "blocks 3 and 6 never came";
    EXPECT_EQ(run.out, expected) << "every other block is sorted";
    ASSERT_FALSE(run.messages.empty());
    EXPECT_EQ(run.messages.back().text, "Euroball stream 1: 2 blocks lost, 0 answers skipped as too long or too short\n");
    EXPECT_EQ(run.messages.back().flag, 1);
}

} // namespace
