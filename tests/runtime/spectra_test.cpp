// Spectra: the arena laid out in "specinfo" order, the saved file, and adding saved spectra
// into a new sort.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "mapinfo.h"
#include "setup_files.h"
#include "spectra.h"
#include "spectra_file.h"
#include "tarvik-unix.h"
#include "test_directory.h"

extern "C" {
// The generated program names its disc spectra here; these tests stand in for it.
char *specnames[4];
}

namespace {

using namespace tarvik;

const char *const specinfo_text =
    "gesum                               0  4      16384  0     0  4096     0     0     0     0\n"
    "get.1                               0  2       2048  0     0  1024     0     0     0     0\n"
    "get.2                               0  2       2048  0     0  1024     0     0     0     0\n"
    "gege                                1  4      65536  1     0   128     0   128     0     0\n";

using tarvik_test::test_directory;

std::vector<spectrum_def> defs(const test_directory &dir, const char *text)
{
    std::string path = dir / "specinfo";
    std::ofstream(path) << text;
    std::vector<spectrum_def> d;
    std::string error;
    EXPECT_TRUE(read_specinfo(path, d, error)) << error;
    return d;
}

TEST(spectra, memory_spectra_follow_each_other_from_spbase)
{
    test_directory dir;
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(dir, specinfo_text), error)) << error;
    char *base = static_cast<char *>(spbase);
    EXPECT_EQ(spectrum_base("GESUM"), base);
    EXPECT_EQ(spectrum_base("GET.1"), base + 16384);
    EXPECT_EQ(spectrum_base("get.2"), base + 16384 + 2048);
    EXPECT_EQ(spectrum_base("GEGE"), nullptr);     // a disc spectrum has no memory base
    EXPECT_EQ(spectrum_base("NOSUCH"), nullptr);
    spectra_release();
}

TEST(spectra, disc_update_counts_within_the_spectrum_only)
{
    test_directory dir;
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(dir, specinfo_text), error)) << error;
    char name[] = "GEGE";
    specnames[3] = name;
    disc_specinit(3, 65536, 4);
    disc_update(3, 5 * 128 + 7, 1);
    disc_update(3, 5 * 128 + 7, 1);
    disc_update(3, 0, -1);
    disc_update(3, 16384, 1);   // one past the end
    disc_update(3, -1, 1);
    disc_update(2, 1, 1);       // never initialised
    const int32_t *gege = reinterpret_cast<const int32_t *>(spectra_find("gege")->data);
    EXPECT_EQ(gege[5 * 128 + 7], 2);
    EXPECT_EQ(gege[0], -1);
    EXPECT_EQ(spectrum_total(spectra_find("gege")->def, spectra_find("gege")->data), 1);
    specnames[3] = nullptr;
    spectra_release();
}

TEST(spectra, specinfo_errors_name_the_line)
{
    test_directory dir;
    const std::vector<std::string> bad = {
        "a 0 3 12 0 0 4 0 0 0 0\n",                  // precision 3
        "a 0 4 12 0 0 3 0 0 0 0\nb 0 4\n",            // short record
        "a 0 4 -4 0 0 3 0 0 0 0\n",                   // negative space
        "a 0 4 16 0 0 4 0 0 0 0\nA 0 4 16 0 0 4 0 0 0 0\n",  // twice
        std::string(256, 'n') + " 0 4 16 0 0 4 0 0 0 0\n",  // a name the spectra file cannot hold
        // a space that does not hold the channels would put one spectrum's counts in the next
        "a 0 4 12 0 0 4 0 0 0 0\nb 0 4 16 0 0 4 0 0 0 0\n",
        "s 2 2 10098 0 0 100 0 100 0 0\n",            // a triangle of 100 needs 5050 channels
        "c 4 1 219 0 0 10 0 10 0 10\n",               // a tetrahedron of 10 needs 220
        "m 3 1 999 0 0 10 0 10 0 10\n",
        // sizes no sort program can have: an axis past 65536, cells an int cannot address
        "a 0 4 8589934588 0 0 2147483647 0 0 0 0\n",
        "a 1 1 4294967296 0 0 65536 0 65536 0 0\n",
        "a 1 4 0 0 0 0 0 4 0 0\n",                    // an axis of no channels
    };
    for (const std::string &text : bad) {
        std::string path = dir / "specinfo.bad";
        std::ofstream(path) << text;
        std::vector<spectrum_def> d;
        std::string error;
        EXPECT_FALSE(read_specinfo(path, d, error)) << text;
        EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
    const std::vector<std::string> good = {
        "a 0 1 65536 0 0 65536 0 0 0 0\n",               // the longest axis
        "s 2 2 10100 0 0 100 0 100 0 0\n",
        "c 4 1 220 0 0 10 0 10 0 10\n",
        "b 0 4 20 0 0 4 0 0 0 0\n",                      // room to spare is no harm
    };
    for (const std::string &text : good) {
        std::string path = dir / "specinfo.good";
        std::ofstream(path) << text;
        std::vector<spectrum_def> d;
        std::string error;
        EXPECT_TRUE(read_specinfo(path, d, error)) << text << error;
    }
}

// A setup file that is a directory or a device opens for reading and reads as an empty file; it
// is refused instead, with the path named. A missing "runinfo" still means no run files.
TEST(setup_files, refuse_a_path_that_is_not_a_regular_file)
{
    test_directory dir;
    std::filesystem::create_directories(dir / "holder");
    const struct {
        std::string path, why;
    } cases[] = {
        {dir / "holder", dir / "holder is a directory"},
        {"/dev/null", "/dev/null is not a regular file"},
    };
    for (const auto &c : cases) {
        std::vector<spectrum_def> d;
        std::vector<run_entry> runs;
        std::string error, text;
        EXPECT_FALSE(read_specinfo(c.path, d, error));
        EXPECT_EQ(error, c.why);
        error.clear();
        EXPECT_FALSE(read_runinfo(c.path, runs, error));
        EXPECT_EQ(error, c.why);
        EXPECT_FALSE(read_text_file(c.path, text)) << c.path;
    }
    std::vector<run_entry> runs;
    std::string error;
    EXPECT_TRUE(read_runinfo(dir / "absent", runs, error)) << error;
    EXPECT_TRUE(runs.empty());
}

class saved_spectra : public testing::Test {
protected:
    test_directory dir;
    std::string path = dir / "spectra.tvk";
    void TearDown() override { spectra_release(); }
    void save_current()
    {
        std::vector<spectrum_ref> refs;
        for (const spectrum &s : spectra_all())
            refs.push_back({&s.def, s.data});
        std::string error;
        ASSERT_TRUE(save_spectra_file(path, refs, error)) << error;
    }
    std::vector<stored_spectrum> load()
    {
        std::vector<stored_spectrum> s;
        std::string error;
        EXPECT_TRUE(load_spectra_file(path, s, error)) << error;
        return s;
    }
};

TEST_F(saved_spectra, a_second_sort_adds_to_the_first)
{
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(dir, specinfo_text), error));
    static_cast<int32_t *>(spectrum_base("GESUM"))[10] = 5;
    static_cast<int16_t *>(spectrum_base("GET.2"))[1023] = 7;
    save_current();

    // the second sort counts in the same channels (of both widths) and in one the first left at 0
    ASSERT_TRUE(spectra_setup(defs(dir, specinfo_text), error));
    static_cast<int32_t *>(spectrum_base("GESUM"))[10] = 1;
    static_cast<int16_t *>(spectrum_base("GET.2"))[1023] = 2;
    static_cast<int16_t *>(spectrum_base("GET.2"))[5] = 3;
    std::vector<stored_spectrum> saved = load();
    ASSERT_EQ(saved.size(), 4u);
    merge_report r = merge_saved_spectra(saved);
    EXPECT_TRUE(r.changed.empty());
    EXPECT_TRUE(r.kept.empty());
    EXPECT_EQ(static_cast<int32_t *>(spectrum_base("GESUM"))[10], 6);
    EXPECT_EQ(static_cast<int16_t *>(spectrum_base("GET.2"))[1023], 9);
    EXPECT_EQ(static_cast<int16_t *>(spectrum_base("GET.2"))[5], 3);
}

TEST_F(saved_spectra, a_changed_definition_is_reported_and_nothing_is_added)
{
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(dir, specinfo_text), error));
    static_cast<int32_t *>(spectrum_base("GESUM"))[0] = 5;
    static_cast<int16_t *>(spectrum_base("GET.1"))[0] = 3;
    save_current();

    // get.1 now has 32-bit channels, and gege is gone
    ASSERT_TRUE(spectra_setup(defs(dir, "gesum 0 4 16384 0 0 4096 0 0 0 0\n"
                                   "get.1 0 4 4096 0 0 1024 0 0 0 0\n"),
                              error));
    std::vector<stored_spectrum> saved = load();
    merge_report r = merge_saved_spectra(saved);
    EXPECT_EQ(r.changed, std::vector<std::string>{"get.1"});
    EXPECT_EQ(static_cast<int32_t *>(spectrum_base("GESUM"))[0], 0);
    EXPECT_EQ(static_cast<int32_t *>(spectrum_base("GET.1"))[0], 0);
}

TEST_F(saved_spectra, spectra_no_longer_defined_are_kept)
{
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(dir, specinfo_text), error));
    save_current();
    ASSERT_TRUE(spectra_setup(defs(dir, "gesum 0 4 16384 0 0 4096 0 0 0 0\n"), error));
    std::vector<stored_spectrum> saved = load();
    merge_report r = merge_saved_spectra(saved);
    EXPECT_TRUE(r.changed.empty());
    ASSERT_EQ(r.kept.size(), 3u);
    EXPECT_EQ(r.kept[2].def.name, "gege");
    EXPECT_EQ(r.kept[2].data.size(), 65536u);
}

TEST_F(saved_spectra, a_damaged_file_is_refused)
{
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(dir, specinfo_text), error));
    save_current();
    std::ifstream in(path, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), {});
    for (size_t cut : {size_t(3), size_t(20), whole.size() - 1}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << whole.substr(0, cut);
        std::vector<stored_spectrum> s;
        EXPECT_FALSE(load_spectra_file(path, s, error)) << cut;
    }
    // a record that claims more channels than the file holds, or a precision no reader knows,
    // is refused before anything is allocated for it
    uint32_t name_length;
    std::memcpy(&name_length, whole.data() + 16, 4);
    const size_t precision_at = 16 + 4 + name_length + 4, space_at = precision_at + 4 * 5;
    for (auto [at, bytes] : {std::pair{space_at, std::string("\0\0\0\0\3\0\0\0", 8)},
                             std::pair{precision_at, std::string("\3\0\0\0", 4)},
                             std::pair{precision_at, std::string("\0\0\0\0", 4)}}) {
        std::string damaged = whole;
        damaged.replace(at, bytes.size(), bytes);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        std::vector<stored_spectrum> s;
        EXPECT_FALSE(load_spectra_file(path, s, error)) << at;
    }
    // a file whose count or records disagree with what it holds would lose spectra when a sort
    // wrote it back, and a space of part channels has no layout
    std::string fewer = whole, trailing = whole + std::string(4, '\0'), twice = whole, part_channel = whole;
    fewer[12] = '\3';                                        // 4 spectra follow
    twice.replace(whole.find("get.2"), 5, "get.1");
    part_channel.replace(precision_at + 8, 4, std::string("\377\17\0\0", 4));   // 4095 channels
    part_channel.replace(space_at, 8, std::string("\377\77\0\0\0\0\0\0", 8));  // in 16383 bytes
    part_channel.erase(space_at + 8, 1);
    for (auto [what, damaged] : {std::pair{"count too small", fewer}, std::pair{"trailing bytes", trailing},
                                 std::pair{"a name twice", twice}, std::pair{"space of part channels", part_channel}}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damaged;
        std::vector<stored_spectrum> s;
        error.clear();
        EXPECT_FALSE(load_spectra_file(path, s, error)) << what;
        EXPECT_NE(error.find("damaged"), std::string::npos) << what << ": " << error;
    }
    std::vector<stored_spectrum> none;
    std::remove(path.c_str());
    EXPECT_TRUE(load_spectra_file(path, none, error));
    EXPECT_TRUE(none.empty());
}

TEST_F(saved_spectra, a_name_at_the_limit_is_saved_and_loaded)
{
    const std::string name(255, 'n');
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(dir, (name + " 0 4 16 0 0 4 0 0 0 0\n").c_str()), error)) << error;
    static_cast<int32_t *>(spectrum_base(name.c_str()))[3] = 9;
    save_current();
    std::vector<stored_spectrum> saved = load();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].def.name, name);
    EXPECT_EQ(channel_value(saved[0], 3), 9);
}

} // namespace
