// The readers of the gain and peak files: a damaged file is refused with its name and the line
// at fault, and nothing of it is stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gain_files.h"

namespace {

using tarvik::gain_coefficients;
using tarvik::peak_record;

// One file the reader must refuse: a label for SCOPED_TRACE, the file's text, and the "line N"
// that the error must name right after the file name and before a colon.
struct bad_file {
    const char *name;
    std::string text;
    const char *where;   // "line N" the message must name
};

std::string gain_text(int groups)
{
    std::string t = "CAL 1024\n";
    for (int g = 0; g < groups; g++)
        t += std::to_string(g) + " 0.5 2.0 0.0\n";
    return t;
}

// The array is first filled with 9s, so a group the reader left unset would still show 9.
// Formatting the result and parsing it into a fresh array checks that the written file reads back
// the same.
TEST(GainFiles, GainFileReadWhole)
{
    std::vector<gain_coefficients> g(1024, gain_coefficients{9, 9, 9});
    std::string error;
    ASSERT_TRUE(tarvik::parse_gain_file("CAL.gainarray", gain_text(1024), g.data(), error)) << error;
    EXPECT_FLOAT_EQ(g[1023].b, 2.0f);
    std::string again = tarvik::format_gain_file("CAL", g.data());
    std::vector<gain_coefficients> h(1024);
    ASSERT_TRUE(tarvik::parse_gain_file("CAL.gainarray", again, h.data(), error)) << error;
    EXPECT_FLOAT_EQ(h[7].a, 0.5f);
}

TEST(GainFiles, DamagedGainFilesAreRefusedWithTheirLine)
{
    std::string dup = gain_text(1024);
    dup.replace(dup.find("\n5 "), 3, "\n4 ");
    const bad_file cases[] = {
        {"empty", "", "line 1"},
        {"wrong count", "CAL 1000\n", "line 1"},
        {"truncated", gain_text(600), "line 601"},
        {"nonsense value", gain_text(3) + "3 0.5 two 0\n" + gain_text(1024).substr(9), "line 5"},
        {"group twice", dup, "line 7"},
        {"group beyond 1023", "CAL 1024\n1024 0 1 0\n", "line 2"},
        {"not a number", gain_text(1) + "1 nan 1 0\n", "line 3"},
        {"lines after the last group", gain_text(1024) + "5 0 1 0\n", "line 1026"},
    };
    for (const bad_file &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<gain_coefficients> g(1024, gain_coefficients{9, 9, 9});
        std::string error;
        EXPECT_FALSE(tarvik::parse_gain_file("CAL.gainarray", c.text, g.data(), error));
        EXPECT_NE(error.find(std::string("CAL.gainarray ") + c.where + ":"), std::string::npos) << error;
        // Group 0's line is sound in every case, so a 9 there shows that the refused file stored
        // nothing, not even its good lines.
        EXPECT_FLOAT_EQ(g[0].a, 9.0f);   // nothing stored
    }
}

TEST(GainFiles, PeakFileReadWhole)
{
    std::vector<peak_record> p(1024, peak_record{7, 7, 7, 7});
    std::string error;
    ASSERT_TRUE(tarvik::parse_peak_file("CAL.peaks", "2\n3 100.5 2 1100.25 3.5\n\n0 1 1 2 1\n", p.data(), error))
        << error;
    EXPECT_FLOAT_EQ(p[3].c2, 1100.25f);
    EXPECT_FLOAT_EQ(p[1].c1, 0.0f);   // not listed: zero
    std::vector<peak_record> q(1024);
    ASSERT_TRUE(tarvik::parse_peak_file("CAL.peaks", tarvik::format_peak_file(p.data()), q.data(), error)) << error;
    EXPECT_FLOAT_EQ(q[3].w2, 3.5f);
}

TEST(GainFiles, DamagedPeakFilesAreRefusedWithTheirLine)
{
    const bad_file cases[] = {
        {"empty", "\n\n", "line 1"},
        {"no count", "x\n", "line 1"},
        {"count beyond 1024", "1025\n", "line 1"},
        {"truncated", "3\n0 1 1 2 1\n1 1 1 2 1\n", "line 3"},
        {"a field missing", "1\n0 1 1 2\n", "line 2"},
        {"nonsense", "1\n0 1 1 2 1 extra\n", "line 2"},
        {"group twice", "2\n0 1 1 2 1\n0 1 1 2 1\n", "line 3"},
        {"negative group", "1\n-1 1 1 2 1\n", "line 2"},
        {"fractional group", "1\n1.5 1 1 2 1\n", "line 2"},
        {"negative width", "1\n0 1 -1 2 1\n", "line 2"},
        {"infinite centroid", "1\n0 inf 1 2 1\n", "line 2"},
        {"more lines than counted", "1\n0 1 1 2 1\n1 1 1 2 1\n", "line 3"},
    };
    for (const bad_file &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<peak_record> p(1024, peak_record{7, 7, 7, 7});
        std::string error;
        EXPECT_FALSE(tarvik::parse_peak_file("CAL.peaks", c.text, p.data(), error));
        EXPECT_NE(error.find(std::string("CAL.peaks ") + c.where + ":"), std::string::npos) << error;
        // Group 0's 7 must survive every refused file.
        EXPECT_FLOAT_EQ(p[0].c1, 7.0f);
    }
}

} // namespace
