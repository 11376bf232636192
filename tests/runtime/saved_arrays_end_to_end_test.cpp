// Arrays declared SAVE of a sort cut into shares end as one sorter over the whole input leaves
// them: a counter array holds its starting values plus every share's counts (wrapping at 32 bits
// as the sorter's additions do), an array the commands only read is written as it was read. -j 2,
// -j 3 and two shards added by tarvik merge leave the same "mapinfo" and spectra as -j 1, byte
// for byte; a failed worker leaves both as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "array_uses.h"
#include "end_to_end.h"
#include "parallel_sort_data.h"

namespace {

using end_to_end::run;
using parallel_data::events;
using parallel_data::same_file;
using parallel_data::tarvik;
using parallel_data::write_events;

// HITS counts each detector's hits from values near the top of the integers, so that detector
// 3's count wraps; SUMS adds energies in both shapes of a counter; KEPT and SHIFT are only read.
// K has a starting value, but every event sets it before reading it.
const char program[] = R"(*FORMATS
GE [1:4] (ENERGY)
*DATA
VALUEARRAY HITS [1:4] SAVE
5 -3 2147483000 0
VALUEARRAY SUMS [1:4, 0:1] SAVE
0 0 0 0 0 0 0 0
VALUEARRAY KEPT [0:2] SAVE
1.1 2.5 3.7
VALUEARRAY SHIFT [1:4]
0 7 14 21
WORD G, C
WORD K = 7
*SPECTRA
S 4096 32
*COMMANDS
CREATELIST L FROM GE
K = NUMBER(L)
INC S(K)
LOOPIF $G = L VALID
{
  G = GROUP($G)
  HITS(G) = HITS(G) + 1
  SUMS(G, 0) = SUMS(G, 0) + $G.ENERGY * 3
  SUMS(G, 1) = $G.ENERGY + SUMS(G, 1)
  SUMS(G, 1) = SUMS(G, 1) - 1
  C = $G.ENERGY + SHIFT(G)
  INC S(C)
}
*FINISH
)";

std::string text_of(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The values of the array's record in a "mapinfo" text.
std::vector<std::string> values_of(const std::string &mapinfo, const std::string &name)
{
    std::istringstream in(mapinfo);
    std::vector<std::string> out;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first, second;
        words >> first >> second;
        if (first.rfind("ARRAY", 0) == 0 || first == "GATEARRAY" || first.rfind("MAP", 0) == 0)
            inside = second == name;
        else if (inside)
            out.push_back(first);
    }
    return out;
}

class saved_arrays : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.build(program), 0) << s.build_output();
        files = s.dir + "/a.eg " + s.dir + "/b.eg";
        write_events(s.dir + "/a.eg", a);
        write_events(s.dir + "/b.eg", b);
    }

    std::string copy(const std::string &name)
    {
        EXPECT_EQ(run("rm -rf " + s.dir + "/" + name + " && cp -r " + s.dir + "/sort " + s.dir + "/" + name), 0);
        return s.dir + "/" + name;
    }

    int sort(const std::string &dir, const std::string &options)
    {
        return run(tarvik() + " sort " + options + " " + dir + " " + files + " > " + dir + ".txt 2>&1");
    }

    // The same arrays and spectra in both directories.
    void expect_same(const std::string &one, const std::string &other, const std::string &what)
    {
        EXPECT_TRUE(same_file(one + "/mapinfo", other + "/mapinfo")) << what << "\n"
                                                                       << run("diff " + one + "/mapinfo " + other +
                                                                              "/mapinfo");
        EXPECT_TRUE(same_file(one + "/spectra.tvk", other + "/spectra.tvk")) << what;
    }

    end_to_end::sort_directory s{"saved-arrays"};
    std::vector<datagen::sort_event> a = events(11, 30000), b = events(12, 7000);
    std::string files;
};

TEST_F(saved_arrays, counters_add_up_and_read_arrays_stay_whatever_the_shares)
{
    std::string j1 = copy("j1");
    ASSERT_EQ(sort(j1, "-j 1"), 0) << text_of(j1 + ".txt");
    // One sorter's counts are the hits of each detector on top of the starting values.
    uint32_t hits[5] = {0, 5, static_cast<uint32_t>(-3), 2147483000u, 0};
    for (const auto *ev : {&a, &b})
        for (const datagen::sort_event &e : *ev)
            for (const datagen::sort_group &g : e.groups)
                hits[g.number]++;
    std::vector<std::string> expected;
    for (int d = 1; d <= 4; d++)
        expected.push_back(std::to_string(static_cast<int32_t>(hits[d])));
    std::string mapinfo = text_of(j1 + "/mapinfo");
    EXPECT_EQ(values_of(mapinfo, "HITS"), expected);
    EXPECT_LT(std::stoll(values_of(mapinfo, "HITS")[2]), 0);   // wrapped
    EXPECT_EQ(values_of(mapinfo, "KEPT").size(), 3u);

    for (const char *j : {"2", "3"}) {
        std::string d = copy(std::string("j") + j);
        ASSERT_EQ(sort(d, std::string("-j ") + j), 0) << text_of(d + ".txt");
        EXPECT_NE(text_of(d + ".txt").find(std::string("by ") + j + " sorters"), std::string::npos);
        expect_same(j1, d, std::string("-j ") + j);
    }
    // A second sort counts on from the saved values, as one sorter does.
    ASSERT_EQ(sort(j1, "-j 1"), 0);
    ASSERT_EQ(sort(s.dir + "/j2", "-j 2"), 0);
    expect_same(j1, s.dir + "/j2", "a second sort");
}

// Shards sorted on their own and added by tarvik merge into the directory they were cut from,
// as the Slurm merge job does; shards of other starting values are refused.
TEST_F(saved_arrays, merged_shards_leave_the_arrays_of_one_sort)
{
    std::string j1 = copy("j1"), farm = copy("farm");
    ASSERT_EQ(sort(j1, "-j 1"), 0);
    for (const char *k : {"1", "2"})
        ASSERT_EQ(sort(farm, std::string("--shard ") + k + "/2"), 0) << text_of(farm + ".txt");
    std::string shards = " " + farm + "/shard-1 " + farm + "/shard-2";
    ASSERT_EQ(run(tarvik() + " merge " + farm + shards + " > " + farm + ".txt 2>&1"), 0) << text_of(farm + ".txt");
    expect_same(j1, farm, "merged shards");
    // a second round adds to the sums the first left in the directory, which is merged in
    ASSERT_EQ(sort(j1, "-j 1"), 0);
    for (const char *k : {"1", "2"})
        ASSERT_EQ(sort(farm, std::string("--shard ") + k + "/2"), 0);
    ASSERT_EQ(run(tarvik() + " merge " + farm + " " + farm + shards + " > " + farm + ".txt 2>&1"), 0)
        << text_of(farm + ".txt");
    expect_same(j1, farm, "a second round of shards");

    // The first shard cut before a sort of the directory changed its counts: the shards cannot
    // be added up, and nothing is written.
    std::string late = copy("late");
    ASSERT_EQ(sort(late, "--shard 1/2"), 0);
    ASSERT_EQ(sort(late, "-j 1"), 0);
    ASSERT_EQ(sort(late, "--shard 2/2"), 0);
    std::string before = text_of(late + "/mapinfo");
    EXPECT_EQ(run(tarvik() + " merge " + late + " " + late + "/shard-1 " + late + "/shard-2 > " + late +
                  ".txt 2>&1"),
              1);
    EXPECT_NE(text_of(late + ".txt").find("started from other values of the array HITS"), std::string::npos)
        << text_of(late + ".txt");
    EXPECT_EQ(text_of(late + "/mapinfo"), before);
}

// A merge whose combined arrays cannot be written (here their staging file is blocked by a
// directory) leaves the directory's arrays and spectra as they were: the arrays are written
// before the spectra are saved, and put in place after.
TEST_F(saved_arrays, a_merge_whose_arrays_cannot_be_written_leaves_the_directory_as_it_was)
{
    std::string farm = copy("blocked");
    ASSERT_EQ(sort(farm, "-j 1"), 0);
    for (const char *k : {"1", "2"})
        ASSERT_EQ(sort(farm, std::string("--shard ") + k + "/2"), 0) << text_of(farm + ".txt");
    std::string mapinfo = text_of(farm + "/mapinfo"), spectra = text_of(farm + "/spectra.tvk");
    std::string merge =
        tarvik() + " merge " + farm + " " + farm + "/shard-1 " + farm + "/shard-2 > " + farm + ".txt 2>&1";
    ASSERT_EQ(run("mkdir " + farm + "/mapinfo.merge"), 0);
    EXPECT_EQ(run(merge), 1);
    EXPECT_NE(text_of(farm + ".txt").find("cannot write the combined arrays"), std::string::npos)
        << text_of(farm + ".txt");
    EXPECT_EQ(text_of(farm + "/mapinfo"), mapinfo);
    EXPECT_EQ(text_of(farm + "/spectra.tvk"), spectra);
    ASSERT_EQ(run("rmdir " + farm + "/mapinfo.merge"), 0);
    EXPECT_EQ(run(merge), 0) << text_of(farm + ".txt");
    EXPECT_NE(text_of(farm + "/mapinfo"), mapinfo);
    EXPECT_EQ(run("test ! -e " + farm + "/mapinfo.merge"), 0);
}

TEST_F(saved_arrays, a_failing_worker_leaves_the_arrays_as_they_were)
{
    std::string d = copy("failed");
    ASSERT_EQ(sort(d, "-j 2"), 0);
    std::string mapinfo = text_of(d + "/mapinfo"), spectra = text_of(d + "/spectra.tvk");
    ASSERT_EQ(run("mv " + d + "/sorter " + d + "/real-sorter"), 0);
    std::ofstream(d + "/sorter") << "#!/bin/sh\ncase \"$*\" in *'--share 2/2'*) kill -9 $$;; esac\nexec " + d +
                                        "/real-sorter \"$@\"\n";
    ASSERT_EQ(run("chmod +x " + d + "/sorter"), 0);
    EXPECT_EQ(sort(d, "-j 2"), 128 + 9);
    EXPECT_EQ(text_of(d + "/mapinfo"), mapinfo);
    EXPECT_EQ(text_of(d + "/spectra.tvk"), spectra);
}

// The right sides that add to the element assigned, and those that do not.
TEST(counter_increment, only_integer_terms_that_do_not_bind_the_element_in)
{
    const std::string e = "HITS[G->data]";
    struct {
        const char *rhs, *terms;
    } cases[] = {
        {"HITS[G->data]+1", "1"},
        {"2+HITS[G->data]", "2"},
        {"HITS[G->data]-(*_G)->ENERGY", "(*_G)->ENERGY"},
        {"HITS[G->data]-2+3*X->data", "2+3*X->data"},
        {"HITS[G->data]+(X->data&3)", "(X->data&3)"},
        {"HITS[G->data]+XHITS[2]", "XHITS[2]"},            // another array
        {"HITS[G->data]+1<< 2", ""},                       // the shift takes the element in
        {"HITS[G->data]+X->data&3", ""},
        {"HITS[G->data]*2", ""},
        {"2-HITS[G->data]", ""},
        {"HITS[1]+1", ""},                                 // another element
        {"HITS[G->data]+HITS[1]", ""},                     // reads the array
        {"HITS[G->data]+1.500000e+00", ""},                // reals round
        {"HITS[G->data]+((float)TVK_random())", ""},
        {"HITS[G->data]+sqrt(X->data)", ""},
        {"HITS[G->data]+F->data", ""},                     // a FLOAT sortword
        {"HITS[G->data]+", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(tarvik::counter_increment(c.rhs, e, "HITS", {"F"}), c.terms) << c.rhs;
}

} // namespace
