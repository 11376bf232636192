// A program with an EXEC sym4d hypercube sorted by several sorters (-j) or as shards added by
// tarvik merge leaves the cube file and the spectra of one sorter, byte for byte, also when the
// sort directory already held a cube; a failed sort leaves the cube as it was, and merge refuses
// cubes that cannot be added.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "sort_events.h"

namespace {

using end_to_end::run;

// 64 channels make three stretches of cells; the words fill only the first, so the added cube
// must keep the other two holes. Words of 64 and up are out of the cube.
const char program[] = R"(*FORMATS
GE [1:6] (E)
*SPECTRA
COUNTED 16 32
*COMMANDS
EXEC SYM4D GE[1].E GE[2].E GE[3].E GE[4].E GE[5].E GE[6].E INIT 64 CUBE 0 1 6
INC COUNTED(1)
*FINISH
)";

std::vector<datagen::sort_event> events(uint32_t seed, int n)
{
    datagen::lcg r{seed};
    std::vector<datagen::sort_event> out;
    for (int i = 0; i < n; i++) {
        datagen::sort_event e;
        for (int g = 1; g <= 6; g++)
            if (r.below(5) != 0)
                e.groups.push_back({g, {static_cast<uint16_t>(r.below(4) == 0 ? 64 + r.below(100) : r.below(30))}});
        out.push_back(e);
    }
    return out;
}

void write_events(const std::string &path, const std::vector<datagen::sort_event> &ev)
{
    std::vector<datagen::words> words;
    for (const datagen::sort_event &e : ev)
        words.push_back(datagen::eurogam_event_words(e));
    datagen::write_file(path, datagen::eurogam_event_blocks(words, 16384));
}

std::string tarvik()
{
    return TVK_TARVIK;
}

bool same_file(const std::string &a, const std::string &b)
{
    return run("cmp -s " + a + " " + b) == 0;
}

std::string text_of(const std::string &path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class cube_shares : public testing::Test {
protected:
    void SetUp() override { build(program); }

    void build(const std::string &text)
    {
        ASSERT_EQ(s.build(text), 0) << s.build_output();
        files = s.dir + "/a.eg " + s.dir + "/b.eg " + s.dir + "/c.eg";
        write_events(s.dir + "/a.eg", events(1, 9000));
        write_events(s.dir + "/b.eg", events(2, 1500));
        write_events(s.dir + "/c.eg", events(3, 4000));
    }

    // Sorts DIR/name (a copy of the built directory the first time) with the options; the status.
    int sort(const std::string &name, const std::string &options)
    {
        std::string d = s.dir + "/" + name;
        if (run("test -d " + d) != 0) {
            EXPECT_EQ(run("cp -r " + s.dir + "/sort " + d), 0);
        }
        return run(tarvik() + " sort " + options + " " + d + " " + files + " > " + d + ".txt 2>&1");
    }

    // The cube of a program whose INIT differs in the channel count only, 10; its path.
    std::string other_cube()
    {
        std::string small = program, d = s.dir + "/small";
        small.replace(small.find("INIT 64"), 7, "INIT 10");
        std::ofstream(d + ".sort") << small;
        EXPECT_EQ(run(tarvik() + " build " + d + ".sort " + d + " > /dev/null 2>&1"), 0);
        EXPECT_EQ(run(tarvik() + " sort -q " + d + " " + s.dir + "/b.eg > /dev/null 2>&1"), 0);
        return d + "/CUBE";
    }

    std::string said(const std::string &name) const { return text_of(s.dir + "/" + name + ".txt"); }

    // The cube and the spectra of two directories are the same files.
    void expect_same(const std::string &a, const std::string &b, const std::string &cube = "CUBE")
    {
        EXPECT_TRUE(same_file(s.dir + "/" + a + "/" + cube, s.dir + "/" + b + "/" + cube)) << a << " " << b;
        EXPECT_TRUE(same_file(s.dir + "/" + a + "/spectra.tvk", s.dir + "/" + b + "/spectra.tvk")) << a << " " << b;
    }

    // Shards 1..n of a new copy of the built directory, DIR/farm; their directories.
    std::string sorted_shards(int n)
    {
        EXPECT_EQ(run("rm -rf " + s.dir + "/farm && cp -r " + s.dir + "/sort " + s.dir + "/farm"), 0);
        std::string shards;
        for (int k = 1; k <= n; k++) {
            std::string share = std::to_string(k) + "/" + std::to_string(n);
            EXPECT_EQ(run(tarvik() + " sort --shard " + share + " " + s.dir + "/farm " + files + " > /dev/null 2>&1"),
                      0);
            shards += " " + s.dir + "/farm/shard-" + std::to_string(k);
        }
        return shards;
    }

    // tarvik merge of the directories into DIR/out; its status.
    int merge(const std::string &out, const std::string &dirs)
    {
        return run(tarvik() + " merge " + s.dir + "/" + out + " " + dirs + " > " + s.dir + "/" + out + ".txt 2>&1");
    }

    end_to_end::sort_directory s{"cube-shares"};
    std::string files;
};

TEST_F(cube_shares, sorters_and_shards_leave_the_cube_and_spectra_of_one_sorter)
{
    ASSERT_EQ(sort("j1", "-j 1"), 0) << said("j1");
    ASSERT_EQ(sort("j2", "-j 2"), 0) << said("j2");
    EXPECT_NE(said("j2").find("by 2 sorters"), std::string::npos) << said("j2");
    expect_same("j1", "j2");
    // counts in many cells, whose projection and allocation the spectra show
    ASSERT_EQ(run(tarvik() + " spectra " + s.dir + "/j1 sym4d_alloc > " + s.dir + "/alloc.txt"), 0);
    EXPECT_GT(end_to_end::listed(s.dir + "/alloc.txt").size(), 20u);
    // only the first stretch of cells holds counts: the others stay holes in the added cube
    struct stat st;
    ASSERT_EQ(stat((s.dir + "/j2/CUBE").c_str(), &st), 0);
    EXPECT_LE(st.st_blocks * 512, (1 << 20) + 8192);
    EXPECT_NE(run("ls " + s.dir + "/j2/CUBE.* > /dev/null 2>&1"), 0) << "no temporary cube is left";

    ASSERT_EQ(merge("merged", sorted_shards(3)), 0) << said("merged");
    expect_same("j1", "merged");

    // a cube already in the directory is added to, as one sorter adds to it; a merge that adds
    // the directory itself does the same
    ASSERT_EQ(sort("j1", "-j 1"), 0) << said("j1");
    ASSERT_EQ(sort("j2", "-j 2"), 0) << said("j2");
    expect_same("j1", "j2");
    ASSERT_EQ(merge("merged", s.dir + "/merged" + sorted_shards(2)), 0) << said("merged");
    expect_same("j1", "merged");
    EXPECT_TRUE(same_file(s.dir + "/sort/specinfo", s.dir + "/merged/specinfo")) << "kept when merged into itself";
    // a merged directory, which has no sorter, names its cube to a merge of it alone
    ASSERT_EQ(merge("again", s.dir + "/merged"), 0) << said("again");
    expect_same("merged", "again");

    // -c starts the cube anew with any number of sorters
    ASSERT_EQ(sort("j1", "-j 1 -c"), 0) << said("j1");
    ASSERT_EQ(sort("j2", "-j 3 -c"), 0) << said("j2");
    expect_same("j1", "j2");
}

// The spectra the INIT names, of other widths, or the allocation spectrum alone, are set from the
// added cube as one sorter sets them.
TEST_F(cube_shares, the_spectra_the_init_names_are_set_from_the_sum)
{
    struct {
        const char *name, *spectra, *init;
    } cases[] = {
        {"named", "PROJ 64 32\nALLOC 64 16\n", "INIT 64 CUBE 0 1 6 PROJ ALLOC"},
        {"narrow", "PROJ 64 8\nALLOC 40 8\n", "INIT 64 CUBE 0 1 6 PROJ ALLOC"},
        {"six", "PROJ 64 32\n", "INIT 64 CUBE 0 1 6 PROJ"},
    };
    for (const auto &c : cases) {
        std::string p = program;
        p.replace(p.find("COUNTED 16 32\n"), 14, std::string("COUNTED 16 32\n") + c.spectra);
        p.replace(p.find("INIT 64 CUBE 0 1 6"), 18, c.init);
        build(p);
        ASSERT_FALSE(HasFatalFailure()) << c.name;
        std::string one = std::string(c.name) + "1", two = std::string(c.name) + "2";
        ASSERT_EQ(sort(one, "-j 1"), 0) << said(one);
        ASSERT_EQ(sort(two, "-j 2"), 0) << said(two);
        expect_same(one, two);
    }
}

// A cube file named by its absolute path: the workers and shards count into cubes of their own
// directories and never into it; it ends as one sorter leaves it.
TEST_F(cube_shares, a_cube_outside_the_directory_is_written_once_at_the_end)
{
    std::string cube = s.dir + "/cubes/ABS.CUBE";
    ASSERT_EQ(run("mkdir -p " + s.dir + "/cubes"), 0);
    std::string p = program;
    p.replace(p.find("INIT 64 CUBE"), 12, "INIT 64 " + cube);
    build(p);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(sort("j1", "-j 1"), 0) << said("j1");
    ASSERT_EQ(run("mv " + cube + " " + s.dir + "/j1.cube"), 0);
    ASSERT_EQ(sort("j2", "-j 2"), 0) << said("j2");
    EXPECT_TRUE(same_file(cube, s.dir + "/j1.cube"));
    ASSERT_EQ(run("rm " + cube), 0);
    ASSERT_EQ(merge("merged", sorted_shards(2)), 0) << said("merged");
    EXPECT_TRUE(same_file(cube, s.dir + "/j1.cube"));
    EXPECT_TRUE(same_file(s.dir + "/j1/spectra.tvk", s.dir + "/merged/spectra.tvk"));
}

TEST_F(cube_shares, a_failed_sort_leaves_the_cube_and_spectra_as_they_were)
{
    ASSERT_EQ(sort("before", "-j 2"), 0) << said("before");
    std::string d = s.dir + "/before";
    ASSERT_EQ(run("cp " + d + "/CUBE " + s.dir + "/saved.cube && cp " + d + "/spectra.tvk " + s.dir + "/saved.tvk"), 0);
    // b.eg's second block says it is longer than any block: the worker sorting it fails
    ASSERT_EQ(run("cp " + s.dir + "/b.eg " + s.dir + "/b.good"), 0);
    std::fstream f(s.dir + "/b.eg", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(16384 + 20);
    int32_t huge = 1 << 30;
    f.write(reinterpret_cast<const char *>(&huge), 4);
    f.close();
    EXPECT_NE(sort("before", "-j 2"), 0);
    EXPECT_NE(said("before").find("are as they were"), std::string::npos) << said("before");
    EXPECT_TRUE(same_file(d + "/CUBE", s.dir + "/saved.cube"));
    EXPECT_TRUE(same_file(d + "/spectra.tvk", s.dir + "/saved.tvk"));

    // a cube of another channel count in the directory is refused before anything is sorted
    ASSERT_EQ(run("mv " + s.dir + "/b.good " + s.dir + "/b.eg"), 0);
    ASSERT_EQ(run("cp " + other_cube() + " " + d + "/CUBE"), 0);
    ASSERT_EQ(run("cp " + d + "/CUBE " + s.dir + "/saved.cube"), 0);
    EXPECT_EQ(sort("before", "-j 2"), 2);
    EXPECT_NE(said("before").find("holds a hypercube of 10 channels, the program's has 64"), std::string::npos)
        << said("before");
    EXPECT_TRUE(same_file(d + "/CUBE", s.dir + "/saved.cube"));
    EXPECT_TRUE(same_file(d + "/spectra.tvk", s.dir + "/saved.tvk"));
}

// tarvik merge refuses shards whose cubes cannot be added, naming the file and why, and writes
// nothing.
TEST_F(cube_shares, merge_refuses_cubes_that_cannot_be_added)
{
    struct {
        const char *name;
        std::string damage;   // a command that, given shard-2's cube, replaces or spoils it
        const char *message;
    } cases[] = {
        {"channels", "cp " + other_cube(), "holds a hypercube of 10 channels"},
        {"damaged", "truncate -s 100", "is not as long as its header says"},
    };
    for (const auto &c : cases) {
        std::string shards = sorted_shards(2);
        ASSERT_EQ(run(c.damage + " " + s.dir + "/farm/shard-2/CUBE"), 0);
        std::string out = std::string("out-") + c.name;
        EXPECT_EQ(merge(out, shards), 1) << c.name;
        EXPECT_NE(said(out).find(c.message), std::string::npos) << c.name << ": " << said(out);
        EXPECT_NE(said(out).find("nothing written"), std::string::npos) << c.name << ": " << said(out);
        EXPECT_EQ(run("ls " + s.dir + "/" + out + " | grep -q ."), 1) << c.name << ": nothing is left in it";
    }
}

// The cube is replaced before the spectra are saved: when the save fails, the old cube is put
// back, so that the two never disagree.
TEST_F(cube_shares, a_merge_whose_spectra_cannot_be_saved_leaves_the_cube_as_it_was)
{
    std::string shards = sorted_shards(2);
    ASSERT_EQ(merge("out", shards + " " + shards), 0) << said("out");
    std::string out = s.dir + "/out";
    ASSERT_EQ(run("cp " + out + "/CUBE " + s.dir + "/saved.cube"), 0);
    // a directory in the place of the spectra file: the new one cannot be renamed over it
    ASSERT_EQ(run("rm " + out + "/spectra.tvk && mkdir " + out + "/spectra.tvk"), 0);
    EXPECT_EQ(merge("out", shards), 1) << said("out");
    EXPECT_TRUE(same_file(out + "/CUBE", s.dir + "/saved.cube"));
    EXPECT_NE(run("ls " + out + "/CUBE.* > /dev/null 2>&1"), 0) << "no temporary cube is left";
}

} // namespace
