// The map and array readers on small setup files, in the layouts the generated code reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "mapinfo.h"
#include "tarvik-unix.h"

namespace {

// Builds one fixed-width record header: the keyword right-aligned in 12 columns, the name
// left-aligned in 30, prec in 2, b0..b2 and r0..r2 in 5 each, and space in 10. At these widths a
// line is 94 characters, so the 160-byte buffer holds it.
std::string record(const char *keyword, const char *name, int prec, int b0, int b1, int b2, int r0, int r1,
                   int r2, int space)
{
    char line[160];
    std::snprintf(line, sizeof line, "%12s %-30s %2d %5d %5d %5d %5d %5d %5d %10d\n", keyword, name, prec, b0, b1,
                  b2, r0, r1, r2, space);
    return line;
}

// Reads a whole file into a string. A file that cannot be opened gives an empty string, which
// makes a later find() fail rather than throw.
std::string slurp(const std::string &path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test works in a directory of its own holding a freshly written mapinfo. The readers are
// called with bare record names, so they find mapinfo through the working directory.
class maps : public testing::Test {
protected:
    std::string dir;
    std::string old_dir;
    void SetUp() override
    {
        // A directory of the test's own: ctest runs the cases of this suite side by side.
        dir = testing::TempDir() + "/maps_test_" + testing::UnitTest::GetInstance()->current_test_info()->name();
        char buf[4096];
        // The working directory is saved so that TearDown can return to it once the test has moved
        // into its own directory.
        old_dir = getcwd(buf, sizeof buf);
        // The -p keeps a directory left over from an earlier run from failing the setup.
        std::string mk = "mkdir -p " + dir;
        ASSERT_EQ(std::system(mk.c_str()), 0);
        ASSERT_EQ(chdir(dir.c_str()), 0);
        std::string gates;
        for (int g = 0; g < 1024; g++)
            gates += std::to_string(g == 7 ? 100 : 0) + " " + std::to_string(g == 7 ? 200 : 0) + "\n";
        // Writes every record header followed by its data. G1 has windows 10-20 and 30-40, closed
        // by "-1 -1". M gives a count of 2, then 5 and 12. P is a 4-vertex square from (1,1) to
        // (4,4), then 0. A holds three ints, V holds six floats, and GA holds the 1024 gate pairs.
        std::ofstream("mapinfo") << record("MAP1D", "G1", 1, 0, 0, 0, 1024, 1, 0, 1024) << "10 20\n30 40\n-1 -1\n"
                                 << record("MAPBITMASK", "M", 1, 0, 0, 0, 2, 1, 0, 4) << "2\n5\n12\n"
                                 << record("MAP2D", "P", 1, 0, 0, 0, 8, 8, 0, 64) << "4\n1 1\n4 1\n4 4\n1 4\n0\n"
                                 << record("ARRAY1D", "A", 5, 2, 0, 0, 3, 1, 1, 20) << "7\n8\n9\n"
                                 << record("ARRAY2D", "V", 6, 0, 0, 0, 2, 3, 1, 24)
                                 << "0.5\n1.5\n2.5\n3.5\n4.5\n5.5\n"
                                 << record("GATEARRAY", "GA", 4, 0, 0, 0, 1024, 2, 0, 32768) << gates;
    }
    // Returns to the saved directory so that the next test's relative paths start from where they
    // started before.
    void TearDown() override { ASSERT_EQ(chdir(old_dir.c_str()), 0); }
};

TEST_F(maps, gate_map_1d_holds_the_window_number_per_channel)
{
    unsigned char map[1024];
    // Window 1 (10-20) marks channels 10..20 with 1 and window 2 (30-40) marks 30..40 with 2.
    // Channels 9, 25 and 41 fall outside both windows and stay 0.
    ASSERT_EQ(readgatemap1d("G1", map), 0);
    EXPECT_EQ(map[9], 0);
    EXPECT_EQ(map[10], 1);
    EXPECT_EQ(map[20], 1);
    EXPECT_EQ(map[25], 0);
    EXPECT_EQ(map[30], 2);
    EXPECT_EQ(map[40], 2);
    EXPECT_EQ(map[41], 0);
}

TEST_F(maps, mask_map_starts_with_its_count)
{
    short m[4] = {};
    ASSERT_EQ(readgatemapmask("M", m), 0);
    EXPECT_EQ(m[0], 2);
    EXPECT_EQ(m[1], 5);
    EXPECT_EQ(m[2], 12);
}

TEST_F(maps, gate_map_2d_marks_the_cells_of_its_polygon)
{
    unsigned char map[64];
    ASSERT_EQ(readgatemap2d("P", map), 0);
    // Cells are addressed as row * 8 + column. The square's corners and edges count as inside,
    // while row 5 lies past its edge at 4.
    EXPECT_EQ(map[2 * 8 + 2], 1);    // inside
    EXPECT_EQ(map[1 * 8 + 1], 1);    // a corner
    EXPECT_EQ(map[4 * 8 + 2], 1);    // on an edge
    EXPECT_EQ(map[5 * 8 + 2], 0);
    EXPECT_EQ(map[0], 0);
}

TEST_F(maps, value_arrays_are_addressed_from_index_0)
{
    int a[5] = {};
    ASSERT_EQ(readintarray("A", a), 0);     // indices 2..4
    EXPECT_EQ(a[2], 7);
    EXPECT_EQ(a[4], 9);
    float v[6] = {};
    ASSERT_EQ(readfloatarray("V", v), 0);   // V(i, j) at [i * 3 + j]
    EXPECT_FLOAT_EQ(v[1 * 3 + 2], 5.5f);
    v[0] = 10.25f;
    // Writing V rewrites mapinfo in place. Reading V back and then reading A checks both the new
    // value and the records around it.
    ASSERT_EQ(writefloatarray("V", v), 0);
    float again[6] = {};
    ASSERT_EQ(readfloatarray("V", again), 0);
    EXPECT_FLOAT_EQ(again[0], 10.25f);
    int other[5] = {};
    ASSERT_EQ(readintarray("A", other), 0);  // the records after and before stay readable
    EXPECT_EQ(other[3], 8);
}

TEST_F(maps, gate_array_reads_and_writes_back)
{
    struct pair { short lo, hi; } ga[1024];
    ASSERT_EQ(readgatearray("GA", ga), 0);
    EXPECT_EQ(ga[7].lo, 100);
    EXPECT_EQ(ga[7].hi, 200);
    ga[8] = {1, 2};
    ASSERT_EQ(writegatearray("GA", ga), 0);
    // Element 8 set to {1, 2} appears in mapinfo as its own line "1 2".
    EXPECT_NE(slurp("mapinfo").find("\n1 2\n"), std::string::npos);
}

TEST_F(maps, gains_from_and_to_the_gain_file)
{
    std::ofstream f("EGAIN.gainarray");
    f << "EGAIN 1024\n";
    for (int g = 0; g < 1024; g++)
        f << g << " 0.0 " << (g == 3 ? "2.0" : "1.0") << " 0.0\n";
    f.close();
    struct gain { float a, b, c; } gains[1024];
    ASSERT_EQ(readgainarray("EGAIN", gains), 0);
    EXPECT_FLOAT_EQ(gains[3].b, 2.0f);
    gains[4].a = 1.5f;
    ASSERT_EQ(writegainarray("_EGAIN", gains), 0);   // as flush_maps names it
    // Reading back under "EGAIN" shows that the write under "_EGAIN" went to the same gain file.
    ASSERT_EQ(readgainarray("EGAIN", gains), 0);
    EXPECT_FLOAT_EQ(gains[4].a, 1.5f);
}

TEST_F(maps, ellipse_gates_from_the_gate_file)
{
    // Each line holds four numbers per gate, stored four ints per gate. info[4..7] is therefore
    // the second line, 30 40 5 6.
    std::ofstream("E2") << "10 20 3 4 \n30 40 5 6 \n";
    int info[256 * 4] = {};
    ASSERT_EQ(readgates2dsp("E2", info), 0);
    EXPECT_EQ(info[4], 30);
    EXPECT_EQ(info[7], 6);
    std::ofstream("E3") << "1 2 3 4 5\n";
    int info3[256 * 6];
    EXPECT_NE(readgates3dsp("E3", info3), 0);   // a 3D gate needs six numbers
}

TEST_F(maps, missing_and_mismatched_records_fail)
{
    unsigned char map[1024];
    int a[8];
    EXPECT_NE(readgatemap1d("NOSUCH", map), 0);
    EXPECT_NE(readintarray("G1", a), 0);         // a map, not an array
    EXPECT_NE(readgainarray("NOGAIN", a), 0);
    // Every std::ofstream("mapinfo") replaces the file, so each check below sees only the one
    // record just written.
    std::ofstream("mapinfo") << record("MAPBITMASK", "M", 1, 0, 0, 0, 2, 1, 0, 4) << "3\n5\n12\n9\n";
    short m[4];
    EXPECT_NE(readgatemapmask("M", m), 0);       // three masks where two have room
    std::ofstream("mapinfo") << record("MAP1D", "G1", 1, 0, 0, 0, 1024, 1, 0, 1024) << "10 20\n";
    EXPECT_NE(readgatemap1d("G1", map), 0);      // no end of the windows
}

} // namespace
