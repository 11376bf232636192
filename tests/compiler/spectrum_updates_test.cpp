// The generated spectrum updates, compiled with a stand-in for the runtime's channel calls and
// run over many coordinates: each count must land in the channel the test computes itself,
// and no update may address a cell outside the spectrum's space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "actions/emit.h"
#include "actions/spectrum_updates.h"
#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/spectra.h"

namespace {

// Declarations the generated statement needs, and the channel calls, which count into an
// array of cells and report any cell outside it.
const char harness_head[] = R"(#include <stdio.h>
#include <stdlib.h>
struct wordstruct { short header; short data; };
#define CELLS 100000
static int cells[CELLS], limit;
static int *cell(int *base, int ch)
{
    long at = (base - cells) + ch;
    if (ch < 0 || ch >= limit || at >= CELLS) { printf("outside %d\n", ch); exit(1); }
    return &cells[at];
}
#define incbyte(sp, ch) (*cell(sp, ch) += 1)
#define incword(sp, ch) (*cell(sp, ch) += 1)
#define inclong(sp, ch) (*cell(sp, ch) += 1)
#define decword(sp, ch) (*cell(sp, ch) -= 1)
#define setword(sp, ch, v) (*cell(sp, ch) = (v))
#define disc_update(sp, ch, d) (*cell(cells + (sp) * 1000, ch) += (d))
enum { SP_D = 0, SP_DF_1 = 1, SP_DF_2, SP_DF_3, SP_DG_2, SP_DG_4, SP_DG_5, SP_DG_9, SP_AFTER_DG };
int *sp_SA = cells, *sp_SB = cells, *sp_SC = cells, *sp_SD = cells, *sp_SE = cells, *sp_SF = cells;
int *sp_F, *sp_F_bases[6];
struct wordstruct *W[257], *W_d1l1_, *W_d2l1_, *W_d3l1_, words[8];
struct wordstruct *WORDX, *WORDY, *WORDZ, *WORDX_ptr, *WORDY_ptr, *WORDZ_ptr, wordxyz[3];
int nlist1_1, nlist2_1, nlist3_1, iloop1_1, iloop2_1, iloop3_1, nloops_1;
int main(int argc, char **argv)
{
    int i, j, iup, x, y, z, v, _EXPR1, _EXPR2, _EXPR3, _EXPR4, _EXPR5;
    short swtemp;
    WORDX_ptr = &wordxyz[0]; WORDY_ptr = &wordxyz[1]; WORDZ_ptr = &wordxyz[2];
    sp_F_bases[2] = cells; sp_F_bases[4] = cells + 50;
)";

// After the update has run, prints each nonzero cell as its number and count, which `run` reads
// back as pairs; a cell outside the space has already ended the program with exit(1) before this
// point, so that run reports only the "outside" line.
const char harness_tail[] = R"(
    for (i = 0; i < CELLS; i++)
        if (cells[i])
            printf("%d %d\n", i, cells[i]);
    return 0;
}
)";

// The spectra table lives for the whole run, so each test declares a spectrum of its own.
class SpectrumUpdates : public testing::Test {
protected:
    // Sends error output to a temporary file and resets the generator's counters and tables, so
    // each test generates its update from the same starting state.
    void SetUp() override
    {
        errors = std::tmpfile();
        yyerfp = errors;
        condcode = 0;
        reset_semantic_tables();
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array, and `dir`
        // is read from it only after the call succeeds.
        char pattern[] = "/tmp/spectrum_updates_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        nesting = 0;
        indent = 1;
        expr_defines_count = 0;
    }
    void TearDown() override
    {
        // Restores error output to stderr before the temporary file is closed, so that nothing
        // later writes to a closed stream.
        yyerfp = stderr;
        std::fclose(errors);
        std::string command = "rm -rf " + dir;
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    // The text that `generate` writes for one update.
    template <typename Generate>
    std::string text_of(Generate generate)
    {
        // The generator writes into `code_file`, so it is pointed at a fresh temporary file, read
        // back from the start after `generate` returns, and cleared to null once it is closed.
        code_file = std::tmpfile();
        generate();
        std::string text;
        std::rewind(code_file);
        for (int c; (c = std::fgetc(code_file)) != EOF;)
            text += static_cast<char>(c);
        std::fclose(code_file);
        code_file = nullptr;
        return text;
    }
    // Runs `loop` (C text that sets the inputs and contains BODY) around the update; the cells
    // counted, by cell number. A cell outside the space comes back as -1 -> its channel.
    std::map<int, int> run(const std::string &setup, const std::string &loop, const std::string &update,
                           int cells_in_space)
    {
        std::string body = loop;
        // Every BODY in the loop text is replaced, so a loop may run the update more than once, as
        // the family test does.
        for (std::size_t at; (at = body.find("BODY")) != std::string::npos;)
            body.replace(at, 4, update);
        std::string source = dir + "/update.c";
        FILE *file = std::fopen(source.c_str(), "w");
        // The order matters: the head opens main, `limit` is set next, then the setup defines and
        // the loop body, and the tail closes main.
        std::fprintf(file, "%s    limit = %d;\n%s\n%s\n%s", harness_head, cells_in_space, setup.c_str(),
                     body.c_str(), harness_tail);
        std::fclose(file);
        // The program runs only if it compiles, and its output goes to a file that is parsed
        // below.
        std::string command = "cc -std=gnu89 -w -o " + dir + "/update " + source + " && " + dir +
                              "/update > " + dir + "/out";
        int status = std::system(command.c_str());
        std::map<int, int> counted;
        FILE *out = std::fopen((dir + "/out").c_str(), "r");
        char word[16];
        int a, b;
        // "outside N" is stored under key -1 with the channel N as its value; any other word is
        // taken as a cell number followed by its count.
        while (out && std::fscanf(out, "%15s", word) == 1) {
            if (std::string(word) == "outside" && std::fscanf(out, "%d", &a) == 1)
                counted[-1] = a;
            else if (std::sscanf(word, "%d", &a) == 1 && std::fscanf(out, "%d", &b) == 1)
                counted[a] = b;
        }
        if (out)
            std::fclose(out);
        // A nonzero exit is accepted only when an outside report explains it, since `cell` exits
        // with 1; any other failure means the C text did not compile or run.
        EXPECT_TRUE(status == 0 || counted.count(-1)) << "the harness did not build:\n" << source;
        return counted;
    }
    // An axis named _EXPRd; each test that uses it defines _EXPRd_0 in its setup to assign that
    // axis its input value.
    static ListAxis expr(int d)
    {
        ListAxis axis;
        axis.name = "_EXPR" + std::to_string(d);
        return axis;
    }
    // The word list W; in the harness, W[0] holds the element count cast to a pointer, and W[1]
    // onward point at the elements, with a null entry standing for an absent element.
    static ListAxis word_list()
    {
        ListAxis axis;
        axis.name = "W";
        axis.kind = ListKind::Words;
        return axis;
    }
    FILE *errors = nullptr;
    std::string dir;
};

int cells_of(const std::string &name)
{
    const spectable *s = inquire_spectrum(name);
    // The number of cells is the space divided by the precision; for SC the test below expects
    // 220, the number of sorted triples of values 0 to 9.
    return static_cast<int>(s->space / s->precision);
}

TEST_F(SpectrumUpdates, OneDimensionCountsOnlyChannelsInRange)
{
    ASSERT_TRUE(define_spectrum("SA", {}, SPEC_1D, 1024, 0, 0, 16, 0));
    std::string update = text_of([] { do_inc1d(expr(1), *inquire_spectrum("SA"), ""); });
    // v runs from -1 to 1024, one step past each end, so 1026 updates are made, but only the 1024
    // in-range channels may count, and the two outside values must be dropped without an outside
    // report.
    auto counted = run("#define _EXPR1_0 _EXPR1 = v\n", "for (v = -1; v <= 1024; v += 1) { BODY }", update,
                       cells_of("SA"));
    EXPECT_EQ(counted.size(), 1024u);
    EXPECT_EQ(counted.count(-1), 0u);
    EXPECT_EQ(counted[0], 1);
    EXPECT_EQ(counted[1023], 1);
}

TEST_F(SpectrumUpdates, SymmetricTwoDimensionsFoldsPairsIntoOneTriangle)
{
    const int n = 12;
    ASSERT_TRUE(define_spectrum("SB", {}, SPEC_SYM2D, n, n, 0, 16, 0));
    std::string update = text_of([] { do_inc2d(expr(1), expr(2), *inquire_spectrum("SB"), ""); });
    auto counted = run("#define _EXPR1_0 _EXPR1 = x\n#define _EXPR2_0 _EXPR2 = y\n",
                       "for (x = 0; x < 12; x++) for (y = 0; y < 12; y++) { BODY }", update, cells_of("SB"));
    EXPECT_EQ(counted.count(-1), 0u) << "a cell outside the space";
    std::map<int, int> expected;
    for (int x = 0; x < n; x++)
        for (int y = 0; y < n; y++) {
            int hi = std::max(x, y), lo = std::min(x, y);
            // Triangle index: for the pair (3, 5), hi = 5 and lo = 3 give 15 + 3 = 18, and with n
            // = 12 the cells run from 0 to 77.
            expected[hi * (hi + 1) / 2 + lo]++;
        }
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(expected[5 * 6 / 2 + 3], 2);   // (3, 5) and (5, 3)
}

TEST_F(SpectrumUpdates, SymmetricThreeDimensionsSortsTheTripleAndStaysInsideItsSpace)
{
    const int n = 10;
    ASSERT_TRUE(define_spectrum("SC", {}, SPEC_SYM3D, n, n, n, 8, 0));
    std::string update = text_of([] { do_inc3d(expr(1), expr(2), expr(3), *inquire_spectrum("SC"), ""); });
    auto counted = run("#define _EXPR1_0 _EXPR1 = x\n#define _EXPR2_0 _EXPR2 = y\n#define _EXPR3_0 _EXPR3 = z\n",
                       "for (x = 0; x < 10; x++) for (y = 0; y < 10; y++) for (z = 0; z < 10; z++) { BODY }",
                       update, cells_of("SC"));
    EXPECT_EQ(counted.count(-1), 0u) << "a cell outside the space";
    std::map<int, int> expected;
    for (int x = 0; x < n; x++)
        for (int y = 0; y < n; y++)
            for (int z = 0; z < n; z++) {
                int v[3] = {x, y, z};
                std::sort(v, v + 3);
                int a = v[2], b = v[1], c = v[0];
                // Tetrahedral index of the sorted triple: (9, 9, 9) gives 165 + 45 + 9 = 219, the
                // last of the 220 cells.
                expected[a * (a + 1) * (a + 2) / 6 + b * (b + 1) / 2 + c]++;
            }
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(static_cast<int>(counted.rbegin()->first), cells_of("SC") - 1);   // the last cell is used
}

TEST_F(SpectrumUpdates, ListAgainstItselfSkipsSelfPairsAndZeros)
{
    ASSERT_TRUE(define_spectrum("SD", {}, SPEC_2D, 8, 8, 0, 16, 0));
    std::string update = text_of([] { do_inc2d(word_list(), word_list(), *inquire_spectrum("SD"), ""); });
    // elements 0, 3 and 5, and an absent element
    auto counted = run("words[0].data = 0; words[1].data = 3; words[2].data = 5;\n"
                       "W[0] = (struct wordstruct *) 4; W[1] = &words[0]; W[2] = &words[1];\n"
                       "W[3] = 0; W[4] = &words[2];\n",
                       "BODY", update, cells_of("SD"));
    // Row-major over 8 columns: (3, 5) is cell 29 and (5, 3) is cell 43; the zero element, the
    // absent W[3] and each element paired with itself count nothing.
    std::map<int, int> expected = {{3 * 8 + 5, 1}, {5 * 8 + 3, 1}};
    EXPECT_EQ(counted, expected);
}

TEST_F(SpectrumUpdates, SymmetricListValuesAreSortedWithoutChangingTheList)
{
    ASSERT_TRUE(define_spectrum("SE", {}, SPEC_SYM2D, 8, 8, 0, 16, 0));
    std::string update = text_of([] { do_inc2d(word_list(), word_list(), *inquire_spectrum("SE"), ""); });
    // After each update, the body checks that the element values are unchanged and reports
    // "outside 0" if they are not, which puts a -1 key into the result and fails the comparison.
    auto counted = run("words[0].data = 2; words[1].data = 6; words[2].data = 4;\n"
                       "W[0] = (struct wordstruct *) 3; W[1] = &words[0]; W[2] = &words[1]; W[3] = &words[2];\n",
                       "BODY if (words[0].data != 2 || words[1].data != 6 || words[2].data != 4)"
                       " { printf(\"outside 0\\n\"); exit(1); }",
                       update, cells_of("SE"));
    // Each unordered pair is counted in both orders into one cell: (6, 2) is 21 + 2 = 23, (4, 2)
    // is 10 + 2 = 12, and (6, 4) is 21 + 4 = 25.
    std::map<int, int> expected = {{6 * 7 / 2 + 2, 2}, {4 * 5 / 2 + 2, 2}, {6 * 7 / 2 + 4, 2}};
    EXPECT_EQ(counted, expected);
}

TEST_F(SpectrumUpdates, IncbitsCountsOneChannelPerBitAndNotPastTheEnd)
{
    ASSERT_TRUE(define_spectrum("SF", {}, SPEC_1D, 20, 0, 0, 16, 0));
    std::string at0 = text_of([] { do_incbits(expr(1), *inquire_spectrum("SF"), 0, ""); });
    auto counted = run("#define _EXPR1_0 _EXPR1 = 5\n", "BODY", at0, cells_of("SF"));
    // 5 has bits 0 and 2 set, so with an offset of 0 it counts channels 0 and 2.
    EXPECT_EQ(counted, (std::map<int, int>{{0, 1}, {2, 1}}));
    // Reset as in SetUp, so that the second update is generated from the same starting count as
    // the first.
    expr_defines_count = 0;
    std::string at10 = text_of([] { do_incbits(expr(1), *inquire_spectrum("SF"), 10, ""); });
    // -1 has every bit set, so with an offset of 10 it reaches past the 20 channels; only channels
    // 10 to 19 may count, which makes 10 cells.
    counted = run("#define _EXPR1_0 _EXPR1 = -1\n", "BODY", at10, cells_of("SF"));
    EXPECT_EQ(counted.count(-1), 0u) << "a bit counted past the last channel";
    EXPECT_EQ(counted.size(), 10u);
}

TEST_F(SpectrumUpdates, IndexedMembersOutsideTheFamilyOrWithoutBaseCountNothing)
{
    ASSERT_TRUE(define_spectrum("F", {2, 3, 4}, SPEC_1D, 50, 0, 0, 16, 0));
    std::string update = text_of([] { do_inc1d(expr(1), *inquire_spectrum("F"), "_EXPR4"); });
    // member 3 has no base; indices 1, 5 and a large one lie outside the family
    auto counted = run("#define _EXPR1_0 _EXPR1 = 7\n#define _EXPR4_0 _EXPR4 = v\n",
                       "for (v = 1; v <= 5; v++) { BODY } v = 100000; { BODY }", update, 100);
    // Channel 7 is counted once through member 2, at cell 7, and once through member 4, at 50 + 7
    // = 57.
    EXPECT_EQ(counted, (std::map<int, int>{{7, 1}, {57, 1}}));
}

TEST_F(SpectrumUpdates, DiscMembersCountThroughTheirEnumerators)
{
    ASSERT_TRUE(define_spectrum("DF", {1, 2, 3}, SPEC_1D, 100, 0, 0, 16, 1));
    std::string inc = text_of([] { do_inc1d(expr(1), *inquire_spectrum("DF"), "_EXPR4"); });
    expr_defines_count = 0;
    std::string dec = text_of([] { do_dec1d(expr(1), *inquire_spectrum("DF"), "_EXPR4"); });
    auto counted = run("#define _EXPR1_0 _EXPR1 = 9\n#define _EXPR4_0 _EXPR4 = v\n",
                       "for (v = 0; v <= 4; v++) { BODY }", inc + inc + dec, 100);
    // members 1 to 3 are the enumerators SP_DF_1 to SP_DF_3, each a block of 1000 stand-in cells
    EXPECT_EQ(counted, (std::map<int, int>{{1009, 1}, {2009, 1}, {3009, 1}}));
}

TEST_F(SpectrumUpdates, DiscMembersOfAFamilyWithGapsAreTheirOwn)
{
    ASSERT_TRUE(define_spectrum("DG", {2, 4, 5, 9}, SPEC_1D, 100, 0, 0, 16, 1));
    std::string inc = text_of([] { do_inc1d(expr(1), *inquire_spectrum("DG"), "_EXPR4"); });
    auto counted = run("#define _EXPR1_0 _EXPR1 = v\n#define _EXPR4_0 _EXPR4 = v\n",
                       "for (v = 0; v <= 11; v++) { BODY }", inc, 100);
    // index v counts channel v of its own member, SP_DG_v; 3 and 6 to 8 are no members
    EXPECT_EQ(counted, (std::map<int, int>{{4002, 1}, {5004, 1}, {6005, 1}, {7009, 1}}));
}

} // namespace
