// Tape runs of known events (tests/plugins/tape_runs.h) sorted by the tarvik command through the
// yale_tape and gsphere_tape plug-ins, from tape images named with --drive: every channel of
// every spectrum and the translators' counters must be what this test counts from the events.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tape_runs.h"
#include "test_directory.h"

namespace {

using histograms = std::map<std::string, std::map<int, long>>;

// std::system's status is decoded into the command's exit code, or -1 when the command did not
// exit normally, for example when a signal ended it.
int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Used to attach a command's captured output to a failure message.
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "tarvik spectra DIR NAME": a line "channel count" per non-zero channel.
std::map<int, long> listed(const std::string &file)
{
    // Only lines of exactly two numbers are kept, so headings and messages in the listing are
    // ignored; if a channel repeats, its last count wins.
    std::map<int, long> c;
    std::ifstream in(file);
    long x, n;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream w(line);
        std::string rest;
        if (w >> x >> n && !(w >> rest))
            c[static_cast<int>(x)] = n;
    }
    return c;
}

// Each test gets its own scratch directory. Members are initialised in declaration order, so
// scratch must stay above dir, and dir above image.
struct tape_sort : ::testing::Test {
    tarvik_test::test_directory scratch;
    std::string dir = scratch.path();
    std::string image = dir + "/tape.tap";
    std::string tarvik = TVK_TARVIK;

    void SetUp() override
    {
        // The variables are set before any command runs and are inherited by std::system's child
        // processes; the third argument 1 overwrites any value already in the environment.
        setenv("TARVIK_TAPE_TT0", image.c_str(), 1);
        setenv("TARVIK_TAPE_WAIT", "0", 1);
    }
    // Only TARVIK_TAPE_TT0 is removed; TARVIK_TAPE_WAIT stays at 0 for later tests in the same
    // process.
    void TearDown() override { unsetenv("TARVIK_TAPE_TT0"); }

    // Builds the program into dir/sort. An ASSERT failure here returns only from build, so the
    // calling test carries on after a failed build.
    void build(const std::string &program)
    {
        std::ofstream(dir + "/prog.sort") << program;
        ASSERT_EQ(run(tarvik + " build " + dir + "/prog.sort " + dir + "/sort > " + dir + "/build.txt 2>&1"), 0)
            << read_file(dir + "/build.txt");
    }

    // Sorts the runinfo entries through the plug-in; the sorter's report.
    std::string sort(const std::string &plugin)
    {
        // The program's RUNFILES entries are looked up on the image given as drive tt0. Exit
        // status 1 is accepted as well as 0, and the counts line in the report decides the
        // outcome.
        int status = run(tarvik + " sort " + dir + "/sort --input " + plugin + " --basedir " + dir +
                         "/sort --drive tt0=" + image + " > " + dir + "/sort.txt 2>&1");
        std::string out = read_file(dir + "/sort.txt");
        EXPECT_TRUE(status == 0 || status == 1) << out;
        return out;
    }

    // Every named spectrum must list exactly the expected channels, so a name mapped to an empty
    // map must have no non-zero channel.
    void expect_spectra(const histograms &expected)
    {
        for (const auto &[name, want] : expected) {
            ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort " + name + " > " + dir + "/sp.txt 2>&1"), 0)
                << name << read_file(dir + "/sp.txt");
            EXPECT_EQ(listed(dir + "/sp.txt"), want) << name;
        }
    }
};

// Formatted like the sorter's summary line, trailing newline included, so find matches only at the
// end of a line.
std::string counts_line(const expected_run &e)
{
    return "Good events " + std::to_string(e.events.size()) + ", bad events " + std::to_string(e.bad) +
           ", bad blocks " + std::to_string(e.badblocks) + "\n";
}

// Yale: the first pair of every group (tag, energy, time) per group, and module 24's two words.
const char *const yale_program = "*FORMATS\n"
                                 "Y [1, 2, 3, 20] (K:4, E:12, T)\n"
                                 "S [255] (A, B)\n"
                                 "*SPECTRA\n"
                                 "YE [1:20] 4096\n"
                                 "YT [1:20] 4096\n"
                                 "YK [1:20] 16\n"
                                 "SA 65536\n"
                                 "SB 65536\n"
                                 "*COMMANDS\n"
                                 "CREATELIST YHITS FROM Y\n"
                                 "LOOPIF $G = YHITS VALID\n"
                                 "  {\n"
                                 "  INC YE($G.E) INDEXED $G\n"
                                 "  INC YT($G.T) INDEXED $G\n"
                                 "  INC YK($G.K) INDEXED $G\n"
                                 "  }\n"
                                 "INC SA(S[255].A)\n"
                                 "INC SB(S[255].B)\n"
                                 "*RUNFILES\n"
                                 "YALE01 RUNA01\n"
                                 "YALE01 RUNB02\n"
                                 "*FINISH\n";

// Mirrors the Y format (K:4, E:12, T): the first word's low 12 bits are the energy, its top 4 bits
// the tag, and the second word the time. For example, 0x3ABC gives 2748 in ye and 3 in yk. Group
// 255 feeds sa and sb from its two words.
void count_yale(const std::vector<eurogam_event> &events, histograms &h)
{
    for (const eurogam_event &e : events)
        for (const eurogam_group &g : e) {
            if (g.number == 255) {
                h["sa"][g.words[0]]++;
                h["sb"][g.words[1]]++;
                continue;
            }
            std::string n = std::to_string(g.number);
            h["ye." + n][g.words[0] & 0xFFF]++;
            h["yt." + n][g.words[1]]++;
            h["yk." + n][g.words[0] >> 12]++;
        }
}

TEST_F(tape_sort, yale_spectra_from_a_labelled_volume)
{
    yale_source src;
    yale_file first = yale_blocks(src, true), second = yale_blocks(src, false);
    // The volume is labelled YALE01 and holds the files under the names in the program's RUNFILES,
    // in the same order.
    write_volume("YALE01", {{"RUNA01", first}, {"RUNB02", second}});
    build(yale_program);
    // The wiring file is written after build, since build creates the sort directory it goes into.
    std::ofstream(dir + "/sort/.tarvik.cf") << yale_wiring;
    histograms expected;
    // Every indexed spectrum gets an entry even when no hits are expected, so a spectrum that
    // should stay empty is checked to be empty.
    for (int g : {1, 2, 3, 20})
        for (const char *s : {"ye", "yt", "yk"})
            expected[s + ("." + std::to_string(g))];
    count_yale(first.expected.events, expected);
    count_yale(second.expected.events, expected);
    // The first file's expected run, with the second file's events appended, gives the event count
    // that the sort of both files must report.
    expected_run total = first.expected;
    total.events.insert(total.events.end(), second.expected.events.begin(), second.expected.events.end());
    std::string out = sort("yale_tape");
    EXPECT_NE(out.find(counts_line(total)), std::string::npos) << out;
    expect_spectra(expected);
}

// Gammasphere: every item kind, by detector where the group number says it.
const char *const gsphere_program = "*FORMATS\n"
                                    "GE [1:110] (HIT, EN)\n"
                                    "PR [121:130] (PE)\n"
                                    "AL [256:955] (AE)\n"
                                    "FM [254] (MQ, RF, REC)\n"
                                    "TRIG [255] (TOT, CLEAN, BGO, LOWRES, FMA, NN, NP, NA)\n"
                                    "*SPECTRA\n"
                                    "GEH [1:110] 64\n"
                                    "GEEN 65536\n"
                                    "PRE [121:130] 65536\n"
                                    "ALE 65536\n"
                                    "FMQ 65536\n"
                                    "TCLEAN 32\n"
                                    "TNN 16\n"
                                    "TNP 16\n"
                                    "TFMA 2\n"
                                    "*COMMANDS\n"
                                    "CREATELIST GEHITS FROM GE\n"
                                    "LOOPIF $G = GEHITS VALID\n"
                                    "  {\n"
                                    "  INC GEH($G.HIT) INDEXED $G\n"
                                    "  INC GEEN($G.EN)\n"
                                    "  }\n"
                                    "CREATELIST PHITS FROM PR\n"
                                    "LOOPIF $P = PHITS VALID\n"
                                    "  {\n"
                                    "  INC PRE($P.PE) INDEXED $P\n"
                                    "  }\n"
                                    "CREATELIST AHITS FROM AL\n"
                                    "LOOPIF $A = AHITS VALID\n"
                                    "  {\n"
                                    "  INC ALE($A.AE)\n"
                                    "  }\n"
                                    "INC FMQ(FM[254].MQ)\n"
                                    "INC TCLEAN(TRIG[255].CLEAN)\n"
                                    "INC TNN(TRIG[255].NN)\n"
                                    "INC TNP(TRIG[255].NP)\n"
                                    "INC TFMA(TRIG[255].FMA)\n"
                                    "*RUNFILES\n"
                                    "GS0001 run1\n"
                                    "*FINISH\n";

// Groups 255 and 254 must be tested before the detector ranges, because both are also >= 121.
// Trigger words 1, 4, 5 and 6 are CLEAN, FMA, NN and NP, by their places in TRIG's item list.
void count_gsphere(const std::vector<eurogam_event> &events, histograms &h)
{
    for (const eurogam_event &e : events)
        for (const eurogam_group &g : e) {
            if (g.number == 255) {
                h["tclean"][g.words[1]]++;
                h["tfma"][g.words[4]]++;
                h["tnn"][g.words[5]]++;
                h["tnp"][g.words[6]]++;
            } else if (g.number == 254) {
                h["fmq"][g.words[0]]++;
            } else if (g.number >= 256) {
                h["ale"][g.words[0]]++;
            } else if (g.number >= 121) {
                h["pre." + std::to_string(g.number)][g.words[0]]++;
            } else {
                // Germanium hits are counted per detector, while their energies all go into one
                // shared spectrum.
                h["geh." + std::to_string(g.number)][g.words[0]]++;
                h["geen"][g.words[1]]++;
            }
        }
}

TEST_F(tape_sort, gammasphere_spectra_from_an_unlabelled_tape)
{
    gsphere_source src;
    expected_run expected;
    std::vector<bool> marks;
    std::vector<words> data = gsphere_tape(src, expected, marks);
    std::vector<std::string> records;
    // Each generated record is turned into little-endian bytes before the image is written.
    for (const words &w : data)
        records.push_back(little_endian(w));
    write_gsphere_image(image, records, marks);
    build(gsphere_program);
    histograms h;
    // Only the non-indexed spectra are preset to empty; the geh and pre spectra are checked only
    // for groups that have hits.
    for (const char *s : {"geen", "ale", "fmq", "tclean", "tnn", "tnp", "tfma"})
        h[s];
    count_gsphere(expected.events, h);
    std::string out = sort("gsphere_tape");
    // The counts line must match the expected run's good, bad and bad-block numbers.
    EXPECT_NE(out.find(counts_line(expected)), std::string::npos) << out;
    expect_spectra(h);
}

} // namespace
