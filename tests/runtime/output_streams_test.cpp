// The output stream writer: events handed over as the generated OUTPUT code hands them over are
// read back from the files, plain and compressed, across block and file boundaries; a failed
// write stops the sort; a stream no option names writes nothing and counts what it was given.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block_reader.h"
#include "input_stop.h"
#include "output_streams.h"
#include "services.h"
#include "tarvik-unix.h"
#include "tarvikoutput.h"
#include "test_directory.h"

namespace {

using namespace tarvik;
using event = std::vector<uint32_t>;   // the body, in 32-bit words

int **const ptrs[] = {&outptr1, &outptr2, &outptr3, &outptr4};
int **const ends[] = {&outend1, &outend2, &outend3, &outend4};
long *const hwms[] = {&outhwm1, &outhwm2, &outhwm3, &outhwm4};

// As event_output_end writes an event that the OUTPUT statements built from outptr + 1 on.
void end_event(int stream, int *outtemp, size_t nout)
{
    int k = stream - 1;
    auto *head = reinterpret_cast<uint16_t *>(*ptrs[k]);
    head[0] = 0xffff;
    head[1] = static_cast<uint16_t>((nout + 1) << 2);
    if (reinterpret_cast<long>(outtemp) + long(nout << 2) >= *hwms[k]) {
        auto *end = reinterpret_cast<uint16_t *>(outtemp);
        end[0] = 0xffff;
        end[1] = 0;
        put_block(outtemp, stream);
    } else {
        *ptrs[k] = outtemp;
    }
}

// An OUTPUT form that does not look at the room left (a group, a new group).
void output_unchecked(int stream, const event &body)
{
    int *outtemp = *ptrs[stream - 1] + 1;
    for (uint32_t w : body)
        *outtemp++ = static_cast<int>(w);
    end_event(stream, outtemp, body.size());
}

// OUTPUT EVENT: each piece is checked against outend; when it does not fit, the block is ended
// before the event (event_output_truncate) and the event is copied again.
void output_checked(int stream, const event &body, size_t piece = 8)
{
    int k = stream - 1;
    for (int attempts = 0; attempts < 4; attempts++) {
        int *outtemp = *ptrs[k] + 1;
        bool fits = true;
        for (size_t i = 0; i < body.size() && fits; i += piece) {
            size_t n = std::min(piece, body.size() - i);
            if (outtemp + n >= *ends[k]) {
                auto *slot = reinterpret_cast<uint16_t *>(*ptrs[k]);
                slot[0] = 0xffff;
                slot[1] = 0;
                put_block(slot + 2, stream);
                fits = false;
                break;
            }
            for (size_t j = 0; j < n; j++)
                *outtemp++ = static_cast<int>(body[i + j]);
        }
        if (fits) {
            end_event(stream, outtemp, body.size());
            return;
        }
    }
    FAIL() << "the event of " << body.size() << " words was restarted without end";
}

// Events numbered in their first word, of lengths that vary from 1 to `longest` words.
std::vector<event> numbered_events(int n, size_t longest)
{
    std::vector<event> events;
    for (int i = 0; i < n; i++) {
        event e(1 + (size_t(i) * 37) % longest);
        for (size_t j = 0; j < e.size(); j++)
            e[j] = uint32_t(i) << 12 | uint32_t(j);
        events.push_back(e);
    }
    return events;
}

struct read_back {
    std::vector<event> events;
    long blocks = 0;
    std::vector<size_t> used, first;   // per block: bytes of its events, bytes of its first event
    std::string problem;
};

// Every event of the files in order, through the sorter's own block reader.
read_back read_files(const std::vector<std::string> &files)
{
    read_back r;
    for (const std::string &f : files) {
        std::string why;
        std::unique_ptr<block_source> source = open_disc_source(f, output_block_length, why);
        if (!source) {
            r.problem = why;
            return r;
        }
        std::vector<uint16_t> w;
        for (block_result b = source->next(w); b.status != block_status::end; b = source->next(w)) {
            if (b.status != block_status::ok) {
                r.problem = f + ": " + b.message;
                return r;
            }
            r.blocks++;
            r.first.push_back(w.size() >= 2 ? w[1] : 0);
            size_t p = 0;
            while (p + 2 <= w.size() && w[p] == 0xffff && w[p + 1] != 0) {
                size_t words = w[p + 1] / 2u;
                event e;
                for (size_t i = p + 2; i + 1 < p + words; i += 2)
                    e.push_back(uint32_t(w[i]) | uint32_t(w[i + 1]) << 16);
                r.events.push_back(e);
                p += words;
            }
            r.used.push_back(p * 2);
            if (p + 2 > w.size() || w[p] != 0xffff || w[p + 1] != 0)
                r.problem = f + ": a block without its terminator after its events";
        }
    }
    return r;
}

class OutputStreams : public testing::Test {
protected:
    void SetUp() override
    {
        output_streams_reset();
        input_clear_stop();
    }
    void TearDown() override
    {
        output_streams_reset();
        input_clear_stop();
    }
    void open_streams()
    {
        std::string why;
        ASSERT_TRUE(output_streams_open(why)) << why;
    }
    tarvik_test::test_directory dir;
};

// The entry points of the compressed output plug-in, linked into this test.
output_plugin_api cz_plugin()
{
    output_plugin_api api;
    api.init = output_handler_init;
    api.open = output_handler_open;
    api.write = output_handler_write;
    api.close = output_handler_close;
    api.flush = output_handler_flush;
    api.path = "eurogam_cz_out";
    return api;
}

TEST_F(OutputStreams, EventsCrossBlockBoundariesWholeAndInOrder)
{
    set_output_path(1, dir / "out.eg");
    open_streams();
    std::vector<event> events = numbered_events(3000, 120);
    for (size_t i = 0; i < events.size(); i++) {
        if (i % 3)
            output_unchecked(1, events[i]);
        else
            output_checked(1, events[i]);
    }
    ASSERT_TRUE(output_streams_close());
    read_back r = read_files({dir / "out.eg"});
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.events, events);
    EXPECT_GT(r.blocks, 10);
    EXPECT_EQ(r.blocks, output_totals(1).blocks);
    EXPECT_EQ(output_totals(1).events, long(events.size()));
    EXPECT_EQ(std::filesystem::file_size(dir / "out.eg"), uintmax_t(r.blocks) * output_block_length);
    // Each block ends only where the next event would not have fitted in it.
    const size_t room = output_block_length - 24 - 4;
    for (size_t b = 0; b + 1 < r.used.size(); b++)
        EXPECT_GT(r.used[b] + r.first[b + 1], room) << "block " << b + 1;
}

// An event may end past the block's end: it goes to the next block, and none is lost.
TEST_F(OutputStreams, AnEventPastTheBlockEndGoesToTheNextBlock)
{
    set_output_path(2, dir / "spill.eg");
    open_streams();
    std::vector<event> events = numbered_events(60, 60);
    events.push_back(event(3000, 7));     // of nearly a whole block, after a block nearly full
    for (const event &e : events)
        output_unchecked(2, e);
    output_unchecked(2, event(2, 9));
    events.push_back(event(2, 9));
    ASSERT_TRUE(output_streams_close());
    read_back r = read_files({dir / "spill.eg"});
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.events, events);
    EXPECT_EQ(r.blocks, 2);   // the small events; the long one and the last
    EXPECT_EQ(output_totals(2).dropped, 0);
}

// OUTPUT EVENT of an event longer than a block would be restarted without end if outend lay at
// the block's end; the event is refused, counted, and the events around it are written.
TEST_F(OutputStreams, AnEventLongerThanABlockIsRefusedNotRepeated)
{
    set_output_path(1, dir / "long.eg");
    open_streams();
    int errors = error_messages();
    std::vector<event> before = numbered_events(5, 10), after = numbered_events(3, 4);
    for (const event &e : before)
        output_checked(1, e);
    output_checked(1, event(5000, 1));
    for (const event &e : after)
        output_checked(1, e);
    ASSERT_TRUE(output_streams_close());
    before.insert(before.end(), after.begin(), after.end());
    read_back r = read_files({dir / "long.eg"});
    EXPECT_EQ(r.events, before);
    EXPECT_EQ(output_totals(1).dropped, 1);
    EXPECT_EQ(error_messages(), errors + 1);
}

// A whole input block passed to a stream (pass_block) goes after the events written before it.
TEST_F(OutputStreams, APassedBlockKeepsItsPlaceAmongTheEvents)
{
    set_output_path(1, dir / "pass.eg");
    open_streams();
    std::vector<event> events = numbered_events(30, 20);
    for (size_t i = 0; i < 10; i++)
        output_unchecked(1, events[i]);
    std::vector<uint16_t> passed;
    for (size_t i = 10; i < 20; i++) {
        passed.push_back(0xffff);
        passed.push_back(uint16_t((events[i].size() + 1) * 4));
        for (uint32_t w : events[i]) {
            passed.push_back(uint16_t(w));
            passed.push_back(uint16_t(w >> 16));
        }
    }
    passed.insert(passed.end(), {0xffff, 0});
    EXPECT_TRUE(output_write_events(1, passed.data(), passed.size()));
    for (size_t i = 20; i < events.size(); i++)
        output_unchecked(1, events[i]);
    ASSERT_TRUE(output_streams_close());
    EXPECT_EQ(read_files({dir / "pass.eg"}).events, events);
}

// Events 0-19 as OUTPUT writes them, 20-29 as a passed input block, 30-59 as OUTPUT again; a sort
// cut in two writes the first 30 in one share and the rest in the other, unblocked, and the
// join packs them into the same blocks, the passed block's early end included.
void write_events_and_passed_block(const std::vector<event> &events, size_t from, size_t to)
{
    std::vector<uint16_t> passed;
    for (size_t i = from; i < to; i++) {
        if (i < 20 || i >= 30) {
            output_unchecked(1, events[i]);
            continue;
        }
        passed.push_back(0xffff);
        passed.push_back(uint16_t((events[i].size() + 1) * 4));
        for (uint32_t w : events[i]) {
            passed.push_back(uint16_t(w));
            passed.push_back(uint16_t(w >> 16));
        }
        if (i == 29) {
            passed.insert(passed.end(), {0xffff, 0});
            ASSERT_TRUE(output_write_events(1, passed.data(), passed.size()));
        }
    }
}

TEST_F(OutputStreams, SharesWrittenUnblockedAndJoinedEqualOneSort)
{
    std::vector<event> events = numbered_events(60, 900);
    set_output_path(1, dir / "one.eg");
    open_streams();
    write_events_and_passed_block(events, 0, events.size());
    ASSERT_TRUE(output_streams_close());

    const size_t cuts[] = {0, 30, 60};
    for (int share = 0; share < 2; share++) {
        output_streams_reset();
        std::filesystem::create_directory(dir / ("share" + std::to_string(share)));
        set_output_path(1, dir / "not-written.eg");
        set_output_unblocked(dir / ("share" + std::to_string(share)));
        open_streams();
        write_events_and_passed_block(events, cuts[share], cuts[share + 1]);
        ASSERT_TRUE(output_streams_close());
        EXPECT_TRUE(output_summary_lines().empty());   // the join counts the events
    }
    output_streams_reset();
    set_output_path(1, dir / "joined.eg");
    open_streams();
    ASSERT_TRUE(output_join_unblocked({dir / "share0", dir / "share1"}));
    ASSERT_TRUE(output_streams_close());
    EXPECT_FALSE(std::filesystem::exists(dir / "not-written.eg"));
    read_back one = read_files({dir / "one.eg"});
    EXPECT_EQ(one.events, events);
    EXPECT_GT(one.used.size(), 3u);
    auto bytes = [](const std::filesystem::path &f) {
        std::ifstream in(f, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(bytes(dir / "joined.eg"), bytes(dir / "one.eg"));
}

TEST(OutputSeries, FilesAreNumberedAfterTheFirst)
{
    struct {
        int n;
        const char *name;
    } cases[] = {{0, "run.eg"}, {1, "run.eg.001"}, {12, "run.eg.012"}, {999, "run.eg.999"}, {1000, "run.eg.1000"}};
    for (const auto &c : cases)
        EXPECT_EQ(output_series_name("run.eg", c.n), c.name) << c.n;
}

// With room for three blocks a file, the stream goes on in the next file of the series; read in
// order, the files hold every event once. No empty file follows the last.
TEST_F(OutputStreams, AFullFileGoesOnInTheNextOfTheSeries)
{
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        output_streams_reset();
        std::string path = dir / (compressed ? "out.cz" : "out.eg");
        set_output_path(3, path);
        if (compressed)
            set_output_plugin(3, cz_plugin());
        set_output_max_file_size(3 * output_block_length + 100);
        open_streams();
        std::vector<event> events = numbered_events(2500, 90);
        for (const event &e : events)
            output_checked(3, e);
        ASSERT_TRUE(output_streams_close());
        const output_stream_totals &t = output_totals(3);
        ASSERT_GE(t.files.size(), 3u);
        EXPECT_EQ(t.files[0], path);
        EXPECT_EQ(t.files[1], path + ".001");
        EXPECT_EQ(t.files[2], path + ".002");
        EXPECT_FALSE(std::filesystem::exists(output_series_name(path, int(t.files.size()))));
        read_back r = read_files(t.files);
        EXPECT_EQ(r.problem, "");
        EXPECT_EQ(r.events, events);
        EXPECT_EQ(r.blocks, t.blocks);
        for (size_t i = 0; i + 1 < t.files.size(); i++)
            EXPECT_EQ(read_files({t.files[i]}).blocks, 3) << t.files[i];
    }
}

// A write that fails stops the sort and is an error; the events after it are counted as dropped,
// and the file keeps the blocks written before (here: none).
TEST_F(OutputStreams, AFailedWriteStopsTheSort)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        output_streams_reset();
        input_clear_stop();
        set_output_path(1, "/dev/full");
        if (compressed)
            set_output_plugin(1, cz_plugin());
        open_streams();
        int errors = error_messages();
        std::vector<event> events = numbered_events(400, 100);
        for (const event &e : events)
            output_checked(1, e);
        EXPECT_TRUE(output_failed());
        EXPECT_TRUE(input_stopped());
        EXPECT_FALSE(output_streams_close());
        EXPECT_GT(error_messages(), errors);
        const output_stream_totals &t = output_totals(1);
        EXPECT_EQ(t.events, 0);
        EXPECT_EQ(t.dropped, long(events.size()));
        ASSERT_EQ(output_summary_lines().size(), 1u);
        EXPECT_NE(output_summary_lines()[0].find("stopped by a failed write"), std::string::npos);
    }
}

// The next file of the series cannot be created (a directory has its name): the sort stops, the
// full file keeps its events, and every later event is counted as dropped.
TEST_F(OutputStreams, ANextFileThatCannotBeCreatedStopsTheSort)
{
    std::string path = dir / "out.eg";
    std::filesystem::create_directory(path + ".001");
    set_output_path(2, path);
    set_output_max_file_size(output_block_length);
    open_streams();
    std::vector<event> events = numbered_events(1000, 60);
    for (const event &e : events)
        output_checked(2, e);
    EXPECT_TRUE(input_stopped());
    EXPECT_FALSE(output_streams_close());
    const output_stream_totals &t = output_totals(2);
    read_back r = read_files({path});
    EXPECT_EQ(r.blocks, 1);
    EXPECT_EQ(long(r.events.size()), t.events);
    EXPECT_EQ(t.events + t.dropped, long(events.size()));
    EXPECT_EQ(r.events, std::vector<event>(events.begin(), events.begin() + t.events));
}

// OUTPUT to a stream no option names: said once, counted, no file.
TEST_F(OutputStreams, AStreamNotNamedWritesNothingAndCounts)
{
    set_output_path(1, dir / "one.eg");
    open_streams();
    testing::internal::CaptureStderr();
    std::vector<event> events = numbered_events(1500, 50);
    for (const event &e : events)
        output_checked(4, e);
    EXPECT_TRUE(output_streams_close());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output_totals(4).dropped, long(events.size()));
    EXPECT_EQ(output_totals(4).events, 0);
    size_t first = said.find("stream 4");
    EXPECT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find("stream 4", first + 1), std::string::npos) << said;
    std::vector<std::string> lines = output_summary_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "Output stream 4: not opened, 1500 events dropped");
    EXPECT_EQ(lines[0], "Output stream 1: 0 events in 0 blocks to " + (dir / "one.eg"));
    EXPECT_FALSE(output_failed());
}

} // namespace
