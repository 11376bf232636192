// The live spectra file: the arena laid out in it, what a reader makes of it beside the saved
// spectra, the next sort's adoption of a killed sort's counts, and damaged files refused.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <unistd.h>

#include "live_arena.h"
#include "live_spectra.h"
#include "spectra.h"
#include "spectra_file.h"
#include "tarvik-unix.h"
#include "test_directory.h"

namespace {

using namespace tarvik;
using tarvik_test::test_directory;

// Three spectra: gesum is read below as 4-byte channels, and gege is the one with a second
// dimension, whose size of 128 one test checks.
const char *const specinfo_text =
    "gesum                               0  4      16384  0     0  4096     0     0     0     0\n"
    "get.1                               0  2       2048  0     0  1024     0     0     0     0\n"
    "gege                                1  4      65536  1     0   128     0   128     0     0\n";

// Sets up the spectra of specinfo_text in DIR's live file and puts 7 in channel 5 of gesum.
void live_sort(const test_directory &dir)
{
    // The text is written into the directory's specinfo and read back, so the definitions come out
    // as a sorter would see them.
    std::string path = dir / "specinfo", error;
    std::ofstream(path) << specinfo_text;
    std::vector<spectrum_def> defs;
    ASSERT_TRUE(read_specinfo(path, defs, error)) << error;
    // The arena is turned on for the directory before spectra_setup, and the assertion after it
    // checks that the spectra were laid out in the directory's live file.
    live_arena_enable(dir.path());
    ASSERT_TRUE(spectra_setup(defs, error)) << error;
    ASSERT_TRUE(live_arena_active());
    // Writing through the sorter's own pointer to gesum puts the 7 in the live file's pages.
    static_cast<int32_t *>(spectrum_base("gesum"))[5] = 7;
}

// An empty path turns the arena off before the spectra are released, so the next live_sort in a
// loop starts from nothing.
void end_live_sort()
{
    live_arena_enable("");
    spectra_release();
}

// Gives -1 when no spectrum has that name, which the tests use to tell a missing spectrum from one
// whose channel is 0.
int32_t channel5(const std::vector<stored_spectrum> &all, const std::string &name)
{
    for (const stored_spectrum &s : all)
        if (s.def.name == name)
            return static_cast<int32_t>(channel_value(s, 5));
    return -1;
}

// A 16-channel spectrum of 4-byte channels (64 bytes) with at5 at bytes 20 to 23, saved as the
// only spectrum in the file at path.
void save_one(const std::string &path, const std::string &name, int32_t at5)
{
    stored_spectrum s;
    s.def.name = name;
    s.def.precision = 4;
    s.def.chans[0] = 16;
    s.def.space = 64;
    s.data.assign(64, 0);
    std::memcpy(s.data.data() + 20, &at5, 4);
    std::string error;
    ASSERT_TRUE(save_spectra_file(path, {{&s.def, s.data.data()}}, error)) << error;
}

TEST(live_spectra, a_reader_sees_the_counts_only_once_the_sort_runs)
{
    test_directory dir;
    live_sort(dir);
    live_view v;
    std::string error;
    ASSERT_TRUE(v.open(dir / live_file_name, error)) << error;
    // The view must hold the three spectra of specinfo_text.
    ASSERT_EQ(v.spectra().size(), 3u);
    // the same pages: a count made after the reader mapped the file is there at once
    static_cast<int32_t *>(spectrum_base("gesum"))[6] = 9;
    int32_t seen[2];
    // Looking up "GESUM" finds "gesum", so names match without regard to case; bytes 20 to 27 hold
    // channels 5 and 6.
    std::memcpy(seen, v.find("GESUM")->data + 20, sizeof seen);
    EXPECT_EQ(seen[0], 7);
    EXPECT_EQ(seen[1], 9);
    // The live file records the pid of the process that made it, here this test.
    EXPECT_EQ(v.pid(), static_cast<long>(getpid()));
    EXPECT_EQ(v.find("gege")->def.chans[1], 128);

    // while the saved spectra are added in, the reader keeps to the saved file
    save_one(dir / spectra_file_name, "old", 3);
    // The state has not been set to running yet, so the saved file alone is read: "old" is there
    // and gesum is absent.
    current_spectra now;
    ASSERT_TRUE(read_current_spectra(dir.path(), now, error)) << error;
    EXPECT_EQ(now.origin, spectra_origin::saved);
    EXPECT_EQ(channel5(now.spectra, "old"), 3);
    EXPECT_EQ(channel5(now.spectra, "gesum"), -1);

    // running: the live counts, and the saved spectrum the program no longer defines; nobody
    // holds the directory's lock here, so the sort counts as ended
    live_arena_set_state(live_running);
    // Once running, with no lock held, the live counts come back with origin ended_sort, joined by
    // the saved spectrum "old" that the program no longer defines.
    ASSERT_TRUE(read_current_spectra(dir.path(), now, error)) << error;
    EXPECT_EQ(now.origin, spectra_origin::ended_sort);
    EXPECT_EQ(channel5(now.spectra, "gesum"), 7);
    EXPECT_EQ(channel5(now.spectra, "old"), 3);

    // Finishing removes the live file, and readers go back to the saved spectra alone.
    live_arena_finish(true);
    EXPECT_FALSE(std::filesystem::exists(dir / live_file_name));
    ASSERT_TRUE(read_current_spectra(dir.path(), now, error)) << error;
    EXPECT_EQ(now.origin, spectra_origin::saved);
    end_live_sort();
}

TEST(live_spectra, the_next_sort_adopts_a_killed_sorts_counts_but_not_a_crashed_ones)
{
    // Only a sort left running has its counts adopted, so gesum's 7 goes into the saved file; a
    // crashed or starting one is dropped. In every state the live file is removed and the saved
    // "old" keeps its 3.
    for (live_state state : {live_running, live_crashed, live_starting}) {
        test_directory dir;
        save_one(dir / spectra_file_name, "old", 3);
        live_sort(dir);
        live_arena_set_state(state);
        bool adopted;
        long pid;
        std::string error;
        ASSERT_TRUE(settle_live_spectra(dir.path(), adopted, pid, error)) << error;
        EXPECT_EQ(adopted, state == live_running) << state;
        EXPECT_FALSE(std::filesystem::exists(dir / live_file_name)) << state;
        std::vector<stored_spectrum> saved;
        ASSERT_TRUE(load_spectra_file(dir / spectra_file_name, saved, error)) << error;
        EXPECT_EQ(channel5(saved, "gesum"), state == live_running ? 7 : -1) << state;
        EXPECT_EQ(channel5(saved, "old"), 3) << state;
        end_live_sort();
    }
}

// A copy of a sound live file with one field changed must be refused, never read past.
TEST(live_spectra, a_damaged_live_file_is_refused)
{
    test_directory dir;
    live_sort(dir);
    live_arena_set_state(live_running);
    std::ifstream in(dir / live_file_name, std::ios::binary);
    const std::string sound((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    live_arena_finish(true);
    end_live_sort();

    // The entry table starts right after the header, and second is where its second entry starts.
    const size_t table = sizeof(live_header), second = table + sizeof(live_entry);
    auto put32 = [](std::string &f, size_t at, uint32_t v) { std::memcpy(&f[at], &v, 4); };
    auto put64 = [](std::string &f, size_t at, uint64_t v) { std::memcpy(&f[at], &v, 8); };
    struct damage {
        const char *what;
        std::function<void(std::string &)> apply;
    };
    // Each case damages one field: the magic or version, the file's length, the table's place or
    // count, an entry's offset, space, precision, type or name. The large values (an offset of
    // 2^60, a count of 0xffffffff, a space of 2^33) claim far more than the file holds.
    const damage cases[] = {
        {"magic", [](std::string &f) { f[0] = 'X'; }},
        {"version", [&](std::string &f) { put32(f, offsetof(live_header, version), 2); }},
        {"length", [&](std::string &f) { f.resize(f.size() - 4096); }},
        {"shorter than a header", [](std::string &f) { f.resize(40); }},
        {"table offset", [&](std::string &f) { put64(f, offsetof(live_header, table_offset), 1ull << 60); }},
        {"count", [&](std::string &f) { put32(f, offsetof(live_header, count), 0xffffffffu); }},
        {"offset past the end", [&](std::string &f) { put64(f, table + offsetof(live_entry, offset), f.size()); }},
        {"offset in the table", [&](std::string &f) { put64(f, table + offsetof(live_entry, offset), 0); }},
        {"space past the end", [&](std::string &f) { put64(f, second + offsetof(live_entry, space), 1ull << 33); }},
        {"precision", [&](std::string &f) { put32(f, table + offsetof(live_entry, precision), 3); }},
        {"type", [&](std::string &f) { put32(f, table + offsetof(live_entry, type), 9); }},
        {"unterminated name", [&](std::string &f) { std::memset(&f[table], 'a', sizeof(live_entry::name)); }},
        {"repeated name", [&](std::string &f) { std::memcpy(&f[second], &f[table], sizeof(live_entry::name)); }},
    };
    for (const damage &c : cases) {
        std::string bytes = sound;
        c.apply(bytes);
        std::ofstream(dir / live_file_name, std::ios::binary | std::ios::trunc) << bytes;
        live_view v;
        std::string error;
        EXPECT_FALSE(v.open(dir / live_file_name, error)) << c.what;
        // The error must say the file is damaged, and read_current_spectra must fail as well, not
        // pass the live file over and fall back to the saved spectra.
        EXPECT_NE(error.find("is damaged"), std::string::npos) << c.what << ": " << error;
        current_spectra now;
        EXPECT_FALSE(read_current_spectra(dir.path(), now, error)) << c.what;
    }
    // Writing the sound copy back and opening it shows that each refusal came from the one field
    // damaged in that case.
    std::ofstream(dir / live_file_name, std::ios::binary | std::ios::trunc) << sound;
    live_view v;
    std::string error;
    EXPECT_TRUE(v.open(dir / live_file_name, error)) << error;
}

} // namespace
