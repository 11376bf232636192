// Spectra: the arena laid out in "specinfo" order, the saved file, and adding saved spectra
// into a new sort.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "spectra.h"
#include "spectra_file.h"
#include "tarvik-unix.h"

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

std::vector<spectrum_def> defs(const char *text)
{
    std::string path = testing::TempDir() + "/specinfo";
    std::ofstream(path) << text;
    std::vector<spectrum_def> d;
    std::string error;
    EXPECT_TRUE(read_specinfo(path, d, error)) << error;
    return d;
}

TEST(spectra, memory_spectra_follow_each_other_from_spbase)
{
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(specinfo_text), error)) << error;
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
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(specinfo_text), error)) << error;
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
    const std::vector<std::string> bad = {
        "a 0 3 12 0 0 4 0 0 0 0\n",                  // precision 3
        "a 0 4 12 0 0 3 0 0 0 0\nb 0 4\n",            // short record
        "a 0 4 -4 0 0 3 0 0 0 0\n",                   // negative space
        "a 0 4 16 0 0 4 0 0 0 0\nA 0 4 16 0 0 4 0 0 0 0\n",  // twice
    };
    for (const std::string &text : bad) {
        std::string path = testing::TempDir() + "/specinfo.bad";
        std::ofstream(path) << text;
        std::vector<spectrum_def> d;
        std::string error;
        EXPECT_FALSE(read_specinfo(path, d, error)) << text;
        EXPECT_NE(error.find("line"), std::string::npos) << error;
    }
}

class saved_spectra : public testing::Test {
protected:
    // A file of the test's own: ctest runs the cases of this suite side by side.
    std::string path =
        testing::TempDir() + "/spectra_" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".tvk";
    void TearDown() override
    {
        spectra_release();
        std::remove(path.c_str());
    }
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
    ASSERT_TRUE(spectra_setup(defs(specinfo_text), error));
    static_cast<int32_t *>(spectrum_base("GESUM"))[10] = 5;
    static_cast<int16_t *>(spectrum_base("GET.2"))[1023] = 7;
    save_current();

    ASSERT_TRUE(spectra_setup(defs(specinfo_text), error));
    static_cast<int32_t *>(spectrum_base("GESUM"))[10] = 1;
    std::vector<stored_spectrum> saved = load();
    ASSERT_EQ(saved.size(), 4u);
    merge_report r = merge_saved_spectra(saved);
    EXPECT_TRUE(r.changed.empty());
    EXPECT_TRUE(r.kept.empty());
    EXPECT_EQ(static_cast<int32_t *>(spectrum_base("GESUM"))[10], 6);
    EXPECT_EQ(static_cast<int16_t *>(spectrum_base("GET.2"))[1023], 7);
}

TEST_F(saved_spectra, a_changed_definition_is_reported_and_nothing_is_added)
{
    std::string error;
    ASSERT_TRUE(spectra_setup(defs(specinfo_text), error));
    static_cast<int32_t *>(spectrum_base("GESUM"))[0] = 5;
    static_cast<int16_t *>(spectrum_base("GET.1"))[0] = 3;
    save_current();

    // get.1 now has 32-bit channels, and gege is gone
    ASSERT_TRUE(spectra_setup(defs("gesum 0 4 16384 0 0 4096 0 0 0 0\n"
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
    ASSERT_TRUE(spectra_setup(defs(specinfo_text), error));
    save_current();
    ASSERT_TRUE(spectra_setup(defs("gesum 0 4 16384 0 0 4096 0 0 0 0\n"), error));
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
    ASSERT_TRUE(spectra_setup(defs(specinfo_text), error));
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
    std::vector<stored_spectrum> none;
    std::remove(path.c_str());
    EXPECT_TRUE(load_spectra_file(path, none, error));
    EXPECT_TRUE(none.empty());
}

} // namespace
