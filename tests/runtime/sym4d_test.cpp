// The sym4d hypercube: cells, projection and allocation against the test's own counting, its
// file kept across sorts, and the files and arguments it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <vector>

#include "sym4d.h"
#include "sym4d_sum.h"
#include "test_directory.h"

namespace {

using cell = std::array<int, 4>;
using event_words = std::vector<uint16_t>;

// What the cube must hold, counted the plain way: every choice of four of the event's words in
// range, as a sorted quadruple.
struct expected_cube {
    // Key is a sorted channel quadruple and the value is its count; a cell that no event reached
    // has no entry, and expect_cube reads a missing entry as 0.
    std::map<cell, uint32_t> cells;
    // For each channel, every cell's count is added once for each place that channel fills in the
    // quadruple, so cell {0,0,0,0} with count 1 adds 4 to channel 0.
    std::vector<uint64_t> projection;
    // For each channel, the number of distinct filled cells whose largest channel it is, whatever
    // their counts.
    std::vector<uint64_t> allocation;
};

// Each word maps to channel (v - offset) / compression and is dropped if it is below the offset or
// at or past the channel count; in the small cube, word 13 gives (13-10)/2 = 1 and word 9 is
// dropped. Only the kept words make up the fold, and an event whose fold is under 4 or over
// max_fold adds nothing at all.
expected_cube count(const std::vector<event_words> &events, const tarvik::sym4d_params &p)
{
    expected_cube e;
    for (const event_words &ev : events) {
        std::vector<int> ch;
        for (uint16_t v : ev)
            if (v >= p.offset && (v - p.offset) / p.compression < p.channels)
                ch.push_back((v - p.offset) / p.compression);
        int m = static_cast<int>(ch.size());
        if (m < 4 || m > p.max_fold)
            continue;
        // Four strictly increasing positions pick each combination once, so a fold-m event adds m
        // choose 4 counts: 15 for fold 6 and 5 for fold 5. Equal channels at different positions
        // still count, so {11,11,11,11} gives cell {0,0,0,0} once.
        for (int a = 0; a < m; a++)
            for (int b = a + 1; b < m; b++)
                for (int c = b + 1; c < m; c++)
                    for (int d = c + 1; d < m; d++) {
                        cell q = {ch[a], ch[b], ch[c], ch[d]};
                        // Sorting turns every order of the same four channels into one key, which
                        // is how the permuted event joins the first event's cell.
                        std::sort(q.begin(), q.end());
                        e.cells[q]++;
                    }
    }
    e.projection.assign(static_cast<size_t>(p.channels), 0);
    e.allocation.assign(static_cast<size_t>(p.channels), 0);
    // Both spectra are derived from the summed cells, so they can only be built after every event
    // has been counted.
    for (const auto &[q, n] : e.cells) {
        for (int ch : q)
            e.projection[static_cast<size_t>(ch)] += n;
        // q is sorted, so q[3] is the cell's largest channel.
        e.allocation[static_cast<size_t>(q[3])]++;
    }
    return e;
}

// Six channels of two word values each: words 10 to 21 land in channels 0 to 5, and folds of up to
// 6 are counted.
tarvik::sym4d_params small_cube(const std::string &file)
{
    tarvik::sym4d_params p;
    p.channels = 6;
    p.file = file;
    p.offset = 10;
    p.compression = 2;
    p.max_fold = 6;
    return p;
}

// 60 channels of one word value each: three stretches of cells.
tarvik::sym4d_params wide_cube(const std::string &file)
{
    // Widens the small cube so that a word's value is its own channel, 0 to 59.
    tarvik::sym4d_params p = small_cube(file);
    p.channels = 60;
    p.offset = 0;
    p.compression = 1;
    return p;
}

// Events with known words: repeats, words below the offset and above the last channel, folds
// from 3 to 7, and one event with its words in another order.
const std::vector<event_words> events = {
    {10, 12, 14, 16},             // channels 0 1 2 3
    {16, 14, 12, 10},             // the same, permuted
    {11, 11, 11, 11},             // all four in channel 0
    {9, 10, 12, 14},              // 9 is below the offset: fold 3, not counted
    {10, 12, 14, 22, 30},         // 30 is past channel 5: fold 4
    {21, 13, 17, 19, 15, 11},     // fold 6
    {10, 11, 12, 13, 14, 15, 16}, // fold 7, above the largest fold
    {20, 21, 20, 14, 14},
};

// Spectrum buffers of 8 entries, two more than the small cube's channels, so expect_cube can check
// that the entries past the cube stay zero.
struct spectra {
    std::vector<int32_t> projection = std::vector<int32_t>(8);
    std::vector<int16_t> allocation = std::vector<int16_t>(8);
    // Gives the cube raw pointers into the vectors, with 8 entries each; the 4 and 2 match the
    // byte sizes of int32_t and int16_t. It must come before sym4d_open, which sets the spectra
    // from the file, and the vectors must outlive the cube's use of them.
    void attach(tarvik::sym4d_cube &c)
    {
        c.projection = {reinterpret_cast<unsigned char *>(projection.data()), 8, 4};
        c.allocation = {reinterpret_cast<unsigned char *>(allocation.data()), 8, 2};
    }
};

// Visits every cell with i <= j <= k <= l in the same nesting as the index test and compares it
// with the counted map. It then compares each channel of both spectra, after narrowing the 64-bit
// expected totals to the spectrum's element type.
void expect_cube(const tarvik::sym4d_cube &c, const spectra &s, const expected_cube &e)
{
    int n = c.params.channels;
    for (int l = 0; l < n; l++)
        for (int k = 0; k <= l; k++)
            for (int j = 0; j <= k; j++)
                for (int i = 0; i <= j; i++) {
                    auto it = e.cells.find({i, j, k, l});
                    EXPECT_EQ(c.cells[tarvik::sym4d_cell_index(i, j, k, l)], it == e.cells.end() ? 0u : it->second)
                        << i << " " << j << " " << k << " " << l;
                }
    for (int ch = 0; ch < n; ch++) {
        EXPECT_EQ(s.projection[static_cast<size_t>(ch)], static_cast<int32_t>(e.projection[static_cast<size_t>(ch)]))
            << "projection " << ch;
        EXPECT_EQ(s.allocation[static_cast<size_t>(ch)], static_cast<int16_t>(e.allocation[static_cast<size_t>(ch)]))
            << "allocation " << ch;
    }
    EXPECT_EQ(s.projection[6], 0);   // the spectra's channels past the cube's stay empty
    EXPECT_EQ(s.allocation[7], 0);
}

// Feeds the events in order, each with its word count, as one sort would.
void add(tarvik::sym4d_cube &c, const std::vector<event_words> &evs)
{
    for (const event_words &ev : evs)
        tarvik::sym4d_add_event(c, ev.data(), static_cast<int>(ev.size()));
}

} // namespace

// Cells are numbered with l outermost and i innermost, under i <= j <= k <= l. Each cell must get
// the next number from 0, so the numbering has no gaps, and sym4d_cells(40) must equal the number
// visited: 43 choose 4 = 123410. ASSERT_EQ stops at the first misnumbered cell.
TEST(sym4d, cell_index_numbers_the_cells_in_file_order_without_gaps)
{
    uint64_t at = 0;
    for (int l = 0; l < 40; l++)
        for (int k = 0; k <= l; k++)
            for (int j = 0; j <= k; j++)
                for (int i = 0; i <= j; i++)
                    ASSERT_EQ(tarvik::sym4d_cell_index(i, j, k, l), at++) << i << " " << j << " " << k << " " << l;
    EXPECT_EQ(tarvik::sym4d_cells(40), at);
    EXPECT_EQ(tarvik::sym4d_cells(1), 1u);
}

TEST(sym4d, counts_every_four_word_combination_in_its_sorted_cell)
{
    tarvik_test::test_directory dir;
    tarvik::sym4d_params p = small_cube(dir / "cube.s4d");
    tarvik::sym4d_cube c;
    spectra s;
    s.attach(c);
    std::string error;
    ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
    add(c, events);
    expected_cube e = count(events, p);
    // the permuted event lands in the same cell as the first
    EXPECT_EQ(e.cells.at({0, 1, 2, 3}), 3u);
    EXPECT_EQ(c.cells[tarvik::sym4d_cell_index(0, 1, 2, 3)], 3u);
    expect_cube(c, s, e);
    tarvik::sym4d_close(c);
}

TEST(sym4d, each_sort_adds_to_the_file_unless_it_clears)
{
    tarvik_test::test_directory dir;
    tarvik::sym4d_params p = small_cube(dir / "cube.s4d");
    std::string error;
    {
        tarvik::sym4d_cube c;
        spectra s;
        s.attach(c);
        ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
        add(c, events);
        ASSERT_TRUE(tarvik::sym4d_save(c, error)) << error;
        tarvik::sym4d_close(c);
    }
    std::vector<event_words> twice = events;
    twice.insert(twice.end(), events.begin(), events.end());
    {
        // a second sort: the spectra are set from the file (whatever they held), then added to
        tarvik::sym4d_cube c;
        spectra s;
        // Channels 0 to 5 are set to 99 so the check after the open shows that the spectra are
        // overwritten from the file rather than added to.
        std::fill(s.projection.begin(), s.projection.begin() + 6, 99);
        s.attach(c);
        ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
        expect_cube(c, s, count(events, p));
        add(c, events);
        expect_cube(c, s, count(twice, p));
        ASSERT_TRUE(tarvik::sym4d_save(c, error)) << error;
        tarvik::sym4d_close(c);
    }
    std::vector<uint64_t> projection;
    // Read straight from the saved file, the 64-bit projection must hold the counts of both sorts.
    ASSERT_TRUE(tarvik::sym4d_read_projection(p.file, projection, error)) << error;
    EXPECT_EQ(projection, count(twice, p).projection);
    {
        tarvik::sym4d_cube c;
        spectra s;
        s.attach(c);
        // The third argument true clears: the cube and spectra come back empty even though the
        // file has counts, and count({}, p) gives an empty map and zeroed spectra.
        ASSERT_TRUE(tarvik::sym4d_open(c, p, true, error)) << error;
        expect_cube(c, s, count({}, p));
        tarvik::sym4d_close(c);
    }
}

TEST(sym4d, refuses_a_file_of_another_shape_or_a_damaged_one)
{
    tarvik_test::test_directory dir;
    tarvik::sym4d_params p = small_cube(dir / "cube.s4d");
    std::string error;
    tarvik::sym4d_cube c;
    ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
    // An empty cube is saved so that a well-formed 6-channel file exists to be reopened and then
    // damaged.
    ASSERT_TRUE(tarvik::sym4d_save(c, error)) << error;
    tarvik::sym4d_close(c);

    tarvik::sym4d_params other = p;
    other.channels = 7;
    // Opened with 7 channels, the same file is refused when its counts would be kept, and the
    // error names both channel counts.
    EXPECT_FALSE(tarvik::sym4d_open(c, other, false, error));
    EXPECT_NE(error.find("holds a hypercube of 6 channels, the program's has 7"), std::string::npos) << error;
    EXPECT_TRUE(tarvik::sym4d_open(c, other, true, error)) << "a clearing sort replaces it: " << error;
    tarvik::sym4d_close(c);

    struct damage {
        const char *what;
        size_t keep;          // bytes of the sound file kept
        std::string extra;    // then these
        const char *message;
    };
    // Keeping 100 bytes cuts the file short after its header; keeping 10 leaves less than a
    // header; keeping 0 and adding 32 'x' bytes gives the wrong magic; size_t(-1) keeps the whole
    // file, clamped by std::min below, and appends two bytes.
    const damage cases[] = {
        {"cut short", 100, "", "is not as long as its header says"},
        {"head only", 10, "", "is too short"},
        {"other magic", 0, std::string(32, 'x'), "is not a sym4d hypercube"},
        {"trailing bytes", static_cast<size_t>(-1), "zz", "is not as long as its header says"},
    };
    std::ifstream in(p.file, std::ios::binary);
    std::string sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const damage &d : cases) {
        std::string damaged = dir / (std::string(d.what) + ".s4d");
        std::ofstream(damaged, std::ios::binary) << sound.substr(0, std::min(d.keep, sound.size())) + d.extra;
        tarvik::sym4d_params q = p;
        q.file = damaged;
        error.clear();
        EXPECT_FALSE(tarvik::sym4d_open(c, q, false, error)) << d.what;
        EXPECT_NE(error.find(d.message), std::string::npos) << d.what << ": " << error;
        std::vector<uint64_t> projection;
        // The projection reader must refuse every damaged file as well.
        EXPECT_FALSE(tarvik::sym4d_read_projection(damaged, projection, error)) << d.what;
    }
}

// sym4d_parse takes the channel count as a number and the other four settings as text. A row with
// a null message must be accepted; any other row must be refused with that message in the error.
TEST(sym4d, init_arguments_are_checked)
{
    struct init_case {
        int channels;
        const char *file, *offset, *compression, *max_fold;
        const char *message;   // null: accepted
    };
    const init_case cases[] = {
        {256, "c.s4d", "0", "8", "12", nullptr},
        {336, "c.s4d", "0", "1", "8", "up to 335 fit"},
        {0, "c.s4d", "0", "1", "8", "a hypercube of 0 channels is refused"},
        {64, "", "0", "1", "8", "no hypercube file"},
        {64, "c.s4d", "ten", "1", "8", "the offset \"ten\" is not a number"},
        {64, "c.s4d", "0", "0", "8", "the compression \"0\""},
        {64, "c.s4d", "0", "1", "3", "the largest fold \"3\""},
        {64, "c.s4d", "0", "1", "65", "the largest fold \"65\""},
    };
    for (const init_case &c : cases) {
        tarvik::sym4d_params p;
        std::string error;
        bool ok = tarvik::sym4d_parse(c.channels, c.file, c.offset, c.compression, c.max_fold, p, error);
        EXPECT_EQ(ok, c.message == nullptr) << c.channels << " " << c.offset << ": " << error;
        // Every refusal must leave an explanation in error.
        EXPECT_TRUE(ok || !error.empty());
        if (c.message) {
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
        error.clear();
    }
}

TEST(sym4d, a_spectrum_gated_on_three_channels_reads_the_cells_through_them)
{
    tarvik_test::test_directory dir;
    tarvik::sym4d_params p = small_cube(dir / "cube.s4d");
    std::string error;
    tarvik::sym4d_cube c;
    ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
    add(c, events);
    ASSERT_TRUE(tarvik::sym4d_save(c, error)) << error;
    tarvik::sym4d_close(c);
    expected_cube e = count(events, p);
    // gates in any order, with repeats, on channels that hold counts and on ones that do not
    const std::array<int, 3> gates[] = {{0, 1, 2}, {2, 1, 0}, {0, 0, 0}, {5, 2, 4}, {3, 3, 5}};
    for (const auto &g : gates) {
        std::vector<uint64_t> got;
        // Entry x is the count of the cell made of the three gates and x, sorted, so gates {0,0,0}
        // give at x = 0 the count of {0,0,0,0}: 1, from the event {11,11,11,11}.
        ASSERT_TRUE(tarvik::sym4d_read_gated(p.file, g.data(), got, error)) << error;
        ASSERT_EQ(got.size(), 6u);
        for (int x = 0; x < 6; x++) {
            cell q = {g[0], g[1], g[2], x};
            std::sort(q.begin(), q.end());
            auto it = e.cells.find(q);
            EXPECT_EQ(got[static_cast<size_t>(x)], it == e.cells.end() ? 0u : it->second)
                << g[0] << "," << g[1] << "," << g[2] << " x " << x;
        }
    }
    std::vector<uint64_t> got;
    // Gate 6 equals the channel count, one past the last channel, and is refused with both the
    // gate and the count named.
    const int outside[3] = {0, 6, 1};
    EXPECT_FALSE(tarvik::sym4d_read_gated(p.file, outside, got, error));
    EXPECT_NE(error.find("the gate 6 is outside the 6 channels"), std::string::npos) << error;
}

TEST(sym4d, a_cube_of_several_stretches_keeps_counts_around_its_empty_ones)
{
    // 60 channels: 595665 cells, written in stretches of 2^18 cells, the middle one empty
    tarvik_test::test_directory dir;
    tarvik::sym4d_params p = wide_cube(dir / "big.s4d");
    const std::vector<event_words> far_apart = {{0, 1, 2, 3}, {56, 57, 58, 59}, {0, 0, 59, 59}};
    std::string error;
    tarvik::sym4d_cube c;
    ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
    add(c, far_apart);
    ASSERT_TRUE(tarvik::sym4d_save(c, error)) << error;
    tarvik::sym4d_close(c);
    // Cell {0,1,2,3} lies in the first stretch. {56,57,58,59} and {0,0,59,59} (index 557845) lie
    // beyond 2 * 2^18 = 524288, in the third stretch, which leaves the second stretch without
    // counts.
    ASSERT_GT(tarvik::sym4d_cell_index(56, 57, 58, 59), uint64_t{2} << 18);
    // a second sort counts into the first stretch only; the last one's counts come from the file
    std::vector<int32_t> projection(60);
    c.projection = {reinterpret_cast<unsigned char *>(projection.data()), 60, 4};
    ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
    // Channel 59 gets 1 from {56,57,58,59} and 2 from {0,0,59,59}, both read from the third
    // stretch.
    EXPECT_EQ(projection[59], 3) << "the projection is read from the file's stretches with data";
    add(c, {{0, 1, 2, 3}});
    ASSERT_TRUE(tarvik::sym4d_save(c, error)) << error;
    tarvik::sym4d_close(c);
    c.projection = {};
    ASSERT_TRUE(tarvik::sym4d_open(c, p, false, error)) << error;
    // {0,1,2,3} was counted in both sorts; the other two cells only in the first.
    for (const cell &q : {cell{0, 1, 2, 3}, cell{56, 57, 58, 59}, cell{0, 0, 59, 59}})
        EXPECT_EQ(c.cells[tarvik::sym4d_cell_index(q[0], q[1], q[2], q[3])], q[3] == 3 ? 2u : 1u) << q[3];
    // Summing all ncells cells shows that nothing landed anywhere else, the empty middle stretch
    // included: 2 + 1 + 1 = 4.
    uint64_t total = 0;
    for (uint64_t i = 0; i < c.ncells; i++)
        total += c.cells[i];
    EXPECT_EQ(total, 4u);
    tarvik::sym4d_close(c);
    std::vector<uint64_t> from_file;
    ASSERT_TRUE(tarvik::sym4d_read_projection(p.file, from_file, error)) << error;
    // Channel 0 gets 2 from the twice-counted {0,1,2,3} and 2 from {0,0,59,59}; channel 30 is in
    // no cell.
    EXPECT_EQ(from_file[0], 4u);
    EXPECT_EQ(from_file[59], 3u);
    EXPECT_EQ(from_file[30], 0u);
}

namespace {

// Opens with clearing, so whatever the file held is replaced by just these events; an ASSERT
// failure here ends only this helper, not the calling test.
void write_cube(const tarvik::sym4d_params &p, const std::vector<event_words> &evs)
{
    std::string error;
    tarvik::sym4d_cube c;
    ASSERT_TRUE(tarvik::sym4d_open(c, p, true, error)) << error;
    add(c, evs);
    ASSERT_TRUE(tarvik::sym4d_save(c, error)) << error;
    tarvik::sym4d_close(c);
}

std::string bytes_of(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The destination is created or truncated, so repeated sums into one path start from an empty
// file; if it cannot be opened, sym4d_add_files is not called and false is returned.
bool add_files(const std::vector<std::string> &parts, const std::string &into, tarvik::sym4d_total &t,
               std::string &error)
{
    int fd = ::open(into.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && tarvik::sym4d_add_files(parts, fd, t, error);
    ::close(fd);
    return ok;
}

} // namespace

// The cubes of the shares of a sort, added, are the cube of one sort of all their events, byte
// for byte, with the stretches that no share counted into left holes; the projection and
// allocation come from the summed cells. A full cell stays full and the lost counts are told.
TEST(sym4d, the_cubes_of_shares_add_up_to_the_cube_of_all_their_events)
{
    tarvik_test::test_directory dir;
    // 100 channels: 17 stretches, added by two threads, each with counts in its half
    tarvik::sym4d_params p = wide_cube(dir / "a.s4d");
    // 100 channels give 103 choose 4 = 4421275 cells, which is seventeen stretches of 2^18, the
    // last one partly filled.
    p.channels = 100;
    // Both shares count {0,1,2,3}, so the sum must hold 2 there.
    const std::vector<event_words> first = {{0, 1, 2, 3}, {56, 57, 58, 59}, {3, 1, 2, 0, 4}, {90, 91, 95, 99}};
    const std::vector<event_words> second = {{0, 1, 2, 3}, {0, 0, 99, 99}, {7, 8, 9, 10, 11, 12}, {99, 99, 99, 99}};
    std::vector<event_words> both = first;
    both.insert(both.end(), second.begin(), second.end());
    write_cube(p, first);
    tarvik::sym4d_params q = p, all = p;
    q.file = dir / "b.s4d";
    all.file = dir / "all.s4d";
    write_cube(q, second);
    // The reference is one clearing sort of both lists, and the sum must match its file byte for
    // byte.
    write_cube(all, both);

    tarvik::sym4d_total t;
    std::string error;
    ASSERT_TRUE(add_files({p.file, q.file}, dir / "sum.s4d", t, error)) << error;
    EXPECT_EQ(bytes_of(dir / "sum.s4d"), bytes_of(all.file));
    expected_cube e = count(both, p);
    EXPECT_EQ(t.projection, e.projection);
    EXPECT_EQ(t.allocation, e.allocation);
    EXPECT_EQ(t.saturated, 0u);
    struct stat st;
    ASSERT_EQ(stat((dir / "sum.s4d").c_str(), &st), 0);
    // st_blocks counts the 512-byte units actually allocated. Full cell data would take 4 *
    // 4421275 = 17685100 bytes, so staying under 6 MiB shows that the empty stretches were not
    // written.
    EXPECT_LE(st.st_blocks * 512, 6 << 20) << "the empty stretches are holes";

    // a cell full in the first share, counted once more in the second
    std::fstream f(p.file, std::ios::in | std::ios::out | std::ios::binary);
    // Cells follow the header at 4 bytes each; UINT32_MAX is written in the host's byte order, the
    // same order in which the memcpy below reads it back.
    f.seekp(static_cast<std::streamoff>(tarvik::sym4d_header_bytes + 4 * tarvik::sym4d_cell_index(0, 1, 2, 3)));
    uint32_t full = UINT32_MAX;
    f.write(reinterpret_cast<const char *>(&full), 4);
    f.close();
    ASSERT_TRUE(add_files({p.file, q.file}, dir / "sum.s4d", t, error)) << error;
    // The second share's single count on that cell cannot fit, so it is reported as one lost count
    // while the cell stays at UINT32_MAX.
    EXPECT_EQ(t.saturated, 1u);
    uint32_t cell;
    std::memcpy(&cell, bytes_of(dir / "sum.s4d").data() + tarvik::sym4d_header_bytes +
                           4 * tarvik::sym4d_cell_index(0, 1, 2, 3), 4);
    EXPECT_EQ(cell, UINT32_MAX);
}

// Each list of parts must be refused with an error that names the offending file or the empty
// list; for the absent file, the message carries the system error text.
TEST(sym4d, cubes_of_another_channel_count_or_damaged_are_not_added)
{
    tarvik_test::test_directory dir;
    tarvik::sym4d_params p = small_cube(dir / "six.s4d"), other = p;
    other.channels = 7;
    other.file = dir / "seven.s4d";
    write_cube(p, events);
    write_cube(other, events);
    // 64 bytes of 'x', refused for their magic rather than their length, as the 32-byte damaged
    // case is.
    std::ofstream(dir / "junk.s4d", std::ios::binary) << std::string(64, 'x');
    struct {
        std::vector<std::string> parts;
        const char *message;
    } cases[] = {
        {{p.file, other.file}, "seven.s4d holds a hypercube of 7 channels"},
        {{p.file, dir / "junk.s4d"}, "junk.s4d is not a sym4d hypercube"},
        {{p.file, dir / "absent.s4d"}, "absent.s4d: No such file"},
        {{}, "no hypercube to add"},
    };
    for (const auto &c : cases) {
        tarvik::sym4d_total t;
        std::string error;
        EXPECT_FALSE(add_files(c.parts, dir / "sum.s4d", t, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
