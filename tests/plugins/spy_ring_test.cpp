// The on-line ring's reader against a ring file in a scratch directory: its index arithmetic
// (wrap, empty, full, overtaken), damaged and short files, the reader's pid and the release of
// the mapping, and a writer that overtakes a reader while both run.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ring_writer.h"
#include "spy_ring.h"
#include "temp_dir.h"

namespace {

// A block names itself: its id in the first four bytes, then bytes that follow from the id.
std::vector<char> block_of(int id, int nbytes = 100)
{
    std::vector<char> b(static_cast<size_t>(nbytes));
    std::memcpy(b.data(), &id, 4);
    for (size_t i = 4; i < b.size(); i++)
        b[i] = static_cast<char>(id * 7 + static_cast<int>(i));
    return b;
}

struct spy_ring : ::testing::Test {
    temp_dir dir;
    ring_writer w;
    std::vector<char> buffer = std::vector<char>(spy_slot_bytes);

    void SetUp() override
    {
        setenv("TARVIK_SPY_DIR", dir.path.c_str(), 1);
        std::string error;
        ASSERT_TRUE(ring_writer_open(w, spy_ring_path(1), error)) << error;
    }
    void TearDown() override
    {
        sortSpyClose(1);
        ring_writer_close(w);
    }

    // Puts the block with this id into a slot without moving any index.
    void fill_slot(int slot, int id)
    {
        std::vector<char> b = block_of(id);
        std::memcpy(w.base + spy_slots_at + static_cast<size_t>(slot) * spy_slot_bytes, b.data(), b.size());
        ring_writer_set(w, spy_lengths_at + 4 * static_cast<size_t>(slot), static_cast<int32_t>(b.size()));
    }
    void put(int id) { ring_writer_put(w, block_of(id).data(), 100); }

    // The ids read until the ring is empty (or a read fails: -1 is appended).
    std::vector<int> drain()
    {
        std::vector<int> ids;
        for (int n; (n = sortSpyRead(1, buffer.data(), spy_slot_bytes)) != 0 && ids.size() < 200;) {
            int id = -1;
            if (n > 0)
                std::memcpy(&id, buffer.data(), 4);
            ids.push_back(id);
            if (n < 0)
                break;
        }
        return ids;
    }
};

std::vector<int> ids_from(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; i++)
        v.push_back(i);
    return v;
}

std::vector<int> joined(std::vector<int> a, const std::vector<int> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ring_case {
    const char *what;
    int32_t count, read, write;   // as the file holds them when the reader opens
    int put_after_open;           // blocks the writer then puts, ids 1000 up
    std::vector<int> ids;         // read in this order: slot k's first block has id k
    unsigned long long skipped;
    int32_t read_index_after;
};

TEST_F(spy_ring, index_arithmetic)
{
    const ring_case cases[] = {
        {"empty", 0, 0, 0, 0, {}, 0, 0},
        {"read 63, write 0, no count: slot 63 then wrapped and empty", 0, 63, 0, 0, {63}, 0, 0},
        {"read 63, write 0, counted", 64, 63, 0, 0, {63}, 0, 0},
        {"full: 63 unread", 63, 0, 63, 0, ids_from(0, 62), 0, 63},
        {"full without a count", 0, 1, 0, 0, ids_from(1, 63), 0, 0},
        {"writer between its count and its index", 6, 5, 5, 0, {5}, 0, 6},
        {"a read index out of range starts at slot 0", 0, 1000, 2, 0, {0, 1}, 0, 2},
        {"a count that disagrees with the index is not trusted", 12345, 2, 4, 0, {2, 3}, 0, 4},
        {"writer fills the ring after open", 0, 0, 0, 63, ids_from(1000, 1062), 0, 63},
        {"writer laps the reader once", 0, 0, 0, 64, ids_from(1001, 1063), 1, 0},
        {"writer laps the reader by 74 blocks", 0, 0, 0, 74, ids_from(1011, 1073), 11, 10},
        {"counted, 62 unread across the wrap", 200, 10, 8, 0, joined(ids_from(10, 63), ids_from(0, 7)), 0, 8},
    };
    for (const ring_case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 0; k < spy_slots; k++)
            fill_slot(k, k);
        ring_writer_set(w, spy_count_at, c.count);
        ring_writer_set(w, spy_read_at, c.read);
        ring_writer_set(w, spy_write_at, c.write);
        unsigned long long before = spy_ring_skipped(1);
        ASSERT_EQ(sortSpyOpen(1), 0);
        for (int i = 0; i < c.put_after_open; i++)
            put(1000 + i);
        EXPECT_EQ(drain(), c.ids);
        EXPECT_EQ(spy_ring_skipped(1) - before, c.skipped);
        EXPECT_EQ(ring_writer_get(w, spy_read_at), c.read_index_after);
        EXPECT_EQ(sortSpyClose(1), 0);
    }
}

TEST_F(spy_ring, short_reads_and_probes)
{
    put(7);
    ASSERT_EQ(sortSpyOpen(1), 0);
    EXPECT_EQ(sortSpyRead(1, buffer.data(), 0), 0) << "a probe takes nothing";
    EXPECT_EQ(ring_writer_get(w, spy_read_at), 0);
    buffer.assign(buffer.size(), 'x');
    EXPECT_EQ(sortSpyRead(1, buffer.data(), 10), 100) << "the slot's full length";
    EXPECT_EQ(buffer[10], 'x') << "no more than asked is copied";
    for (int stream : {0, 5})
        EXPECT_EQ(sortSpyRead(stream, buffer.data(), 100), -1);
}

// Every field the reader takes from the file may be damaged; none makes it read outside the
// mapping, and damaged blocks are passed over and counted.
TEST_F(spy_ring, damaged_fields)
{
    struct damage {
        const char *what;
        size_t at;
        int32_t value;
        std::vector<int> ids;
        unsigned long long skipped;
    };
    const damage cases[] = {
        {"write index 64", spy_write_at, 64, {-1}, 0},
        {"write index negative", spy_write_at, -7, {-1}, 0},
        {"length above a slot", spy_lengths_at, 65537, {1001}, 1},
        {"negative length", spy_lengths_at, -1, {1001}, 1},
        {"largest length", spy_lengths_at, 65536, {1000, 1001}, 0},
    };
    for (const damage &d : cases) {
        SCOPED_TRACE(d.what);
        std::string error;
        ASSERT_TRUE(ring_writer_open(w, spy_ring_path(1), error));
        for (size_t at : {spy_count_at, spy_read_at, spy_write_at})
            ring_writer_set(w, at, 0);
        ASSERT_EQ(sortSpyOpen(1), 0);
        put(1000);
        put(1001);
        ring_writer_set(w, d.at, d.value);
        unsigned long long before = spy_ring_skipped(1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(drain(), d.ids);
        std::string said = testing::internal::GetCapturedStderr();
        bool damaged = d.ids != std::vector<int>{1000, 1001};
        EXPECT_EQ(said.find("damaged shared file") != std::string::npos, damaged);
        EXPECT_EQ(spy_ring_skipped(1) - before, d.skipped);
        sortSpyClose(1);
    }
}

TEST_F(spy_ring, a_short_file_is_refused_and_a_shrinking_one_ends_the_reading)
{
    std::string path = spy_ring_path(1);
    ASSERT_EQ(truncate(path.c_str(), 1000), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sortSpyOpen(1), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("shorter than a ring"), std::string::npos);

    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(spy_ring_bytes)), 0);
    ASSERT_EQ(sortSpyOpen(1), 0);
    put(1);
    ASSERT_EQ(truncate(path.c_str(), 4096), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(sortSpyRead(1, buffer.data(), spy_slot_bytes), -1) << "no read past the file's end";
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    EXPECT_EQ(sortSpyClose(1), -1) << "nor a close";
    testing::internal::GetCapturedStderr();
}

bool mapped(const std::string &path)
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(path) != std::string::npos)
            return true;
    return false;
}

TEST_F(spy_ring, the_reader_registers_its_pid_and_close_releases_the_mapping)
{
    std::string path = spy_ring_path(1);
    ring_writer_close(w);     // only the reader's mapping is left to see
    ASSERT_EQ(sortSpyOpen(1), 0);
    EXPECT_TRUE(mapped(path));

    pid_t child = fork();
    if (child == 0) {
        // Another process that did not open the stream may not close it.
        testing::internal::CaptureStderr();
        int rc = sortSpyClose(1);
        bool said = testing::internal::GetCapturedStderr().find("sortSpyClose - stream not open") != std::string::npos;
        _exit(rc == -1 && said ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(sortSpyClose(1), 0);
    EXPECT_FALSE(mapped(path));
    testing::internal::CaptureStderr();
    EXPECT_EQ(sortSpyClose(1), -1) << "closed twice";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(sortSpyOpen(5), -1);
}

TEST_F(spy_ring, pid_is_stored_at_open_and_cleared_at_close)
{
    ASSERT_EQ(sortSpyOpen(1), 0);
    EXPECT_EQ(ring_writer_get(w, spy_pid_at), getpid());
    EXPECT_EQ(sortSpyClose(1), 0);
    EXPECT_EQ(ring_writer_get(w, spy_pid_at), 0);
}

// A writer that never waits, against a reader that now and then falls behind: every block read
// is whole and in order, and every block the writer put is either read or counted as skipped.
TEST_F(spy_ring, a_faster_writer_loses_only_the_blocks_it_reports)
{
    constexpr int total = 20000;
    ASSERT_EQ(sortSpyOpen(1), 0);
    unsigned long long before = spy_ring_skipped(1);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int id = 0; id < total; id++) {
            std::vector<char> b = block_of(id, 64 + id % 2000);
            ring_writer_put(w, b.data(), static_cast<int>(b.size()));
        }
        done = true;
    });
    int read = 0, last = -1, torn = 0;
    for (;;) {
        bool finished = done.load();
        int n = sortSpyRead(1, buffer.data(), spy_slot_bytes);
        ASSERT_GE(n, 0);
        if (n == 0) {
            if (finished)
                break;
            continue;
        }
        int id;
        std::memcpy(&id, buffer.data(), 4);
        std::vector<char> want = block_of(id, 64 + id % 2000);
        torn += n != static_cast<int>(want.size()) || std::memcmp(buffer.data(), want.data(), want.size()) != 0;
        EXPECT_GT(id, last);
        last = id;
        read++;
        if (read % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(last, total - 1);
    unsigned long long skipped = spy_ring_skipped(1) - before;
    EXPECT_EQ(static_cast<unsigned long long>(read) + skipped, static_cast<unsigned long long>(total));
    EXPECT_GT(skipped, 0u) << "the reader was meant to fall behind";
}

} // namespace
