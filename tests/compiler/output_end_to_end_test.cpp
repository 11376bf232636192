// OUTPUT, built and run with the tarvik command: a sort gated on one parameter writes the whole
// event, item subsets of groups and of a group list, a word list, and a new group built from
// words to four streams; each stream, sorted again by a program that histograms what it should hold, gives
// the spectra that the test counts itself from the events that passed the gate.
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace {

using end_to_end::channels;
using end_to_end::run;
using end_to_end::sort_directory;

struct group {
    int number;
    std::vector<int> words;
};

struct test_event {
    int a, b, c;
    std::vector<group> groups;

    datagen::sort_event raw() const
    {
        datagen::sort_event e;
        e.singles = {{4000, static_cast<uint16_t>(a)}, {4001, static_cast<uint16_t>(b)},
                     {4002, static_cast<uint16_t>(c)}};
        for (const group &g : groups) {
            datagen::words w;
            for (int v : g.words)
                w.push_back(static_cast<uint16_t>(v));
            e.groups.push_back({g.number, w});
        }
        return e;
    }
};

// GA 1 to 8 (E, T) and XG 300 to 302 (P, Q), each present half the time, in shuffled order.
std::vector<test_event> make_events(int n, uint32_t seed)
{
    std::mt19937 r(seed);
    auto value = [&r] { return static_cast<int>(r() % 500); };
    std::vector<test_event> events(static_cast<size_t>(n));
    for (test_event &ev : events) {
        ev.a = value();
        ev.b = value();
        ev.c = value();
        for (int number : {1, 2, 3, 4, 5, 6, 7, 8, 300, 301, 302})
            if (r() % 2)
                ev.groups.push_back({number, {value(), value()}});
        std::shuffle(ev.groups.begin(), ev.groups.end(), r);
    }
    return events;
}

bool passes(const test_event &e)
{
    return e.a < 200;
}

const char gated[] = "*FORMATS\nA 4000\nB 4001\nC 4002\nGA [1:8] (E, T)\nXG [300:302] (P, Q)\n"
                     "*SPECTRA\nHA 512\n*COMMANDS\nCREATELIST L FROM GA\nIF A LT 200\n{\n"
                     "INC HA(A)\nOUTPUT 1 EVENT\nOUTPUT 2 GA(T, E) XG(Q)\nOUTPUT 3 GROUP (B / 100 + 9) (B, C)\n"
                     "W9 = C\nCREATELIST WL FROM A B W9\nOUTPUT 4 L(E) WL\nOUTPUT 1 EVENT\n}\n*FINISH\n";

// A program that histograms every item of a stream's events: its formats and statements.
struct reader {
    const char *formats;
    const char *commands;
    std::vector<std::string> spectra;
};

std::string program_of(const reader &r)
{
    std::string p = std::string("*FORMATS\n") + r.formats + "*SPECTRA\n";
    for (const std::string &s : r.spectra)
        p += s + " 512\n";
    return p + "*COMMANDS\n" + r.commands + "*FINISH\n";
}

void count(channels &c, int v)
{
    if (v >= 0 && v < 512)
        c[{v}]++;
}

TEST(OutputEndToEnd, EachStreamHoldsWhatTheGateLetThrough)
{
    sort_directory first("gated");
    ASSERT_EQ(first.build(gated), 0) << first.build_output();
    std::vector<test_event> events = make_events(4000, 5);
    std::vector<datagen::sort_event> raw;
    for (const test_event &e : events)
        raw.push_back(e.raw());
    std::vector<datagen::words> words;
    for (const datagen::sort_event &e : raw)
        words.push_back(datagen::eurogam_event_words(e));
    datagen::write_file(first.dir + "/data.eg", datagen::eurogam_event_blocks(words));
    // each sort directory of this test starts from an empty scratch: the streams lie beside it
    const std::string streams = testing::TempDir() + "/output_streams." + std::to_string(getpid());
    ASSERT_EQ(run("rm -rf " + streams + " && mkdir -p " + streams), 0);
    std::string outputs;
    for (int k = 1; k <= 4; k++)
        outputs += " -o " + std::to_string(k) + ":" + streams + "/out" + std::to_string(k) + ".eg";
    ASSERT_EQ(run(std::string(TVK_TARVIK) + " sort " + first.dir + "/sort" + outputs + " " + first.dir +
                  "/data.eg > " + first.dir + "/sort.txt 2>&1"),
              0)
        << "see " << first.dir << "/sort.txt";

    const std::vector<reader> readers = {
        {"A 4000\nB 4001\nC 4002\nGA [1:8] (E, T)\nXG [300:302] (P, Q)\n",
         "INC SA(A)\nINC SB(B)\nINC SC(C)\nCREATELIST L FROM GA\nINC SE($G = L.E)\nINC ST($G = L.T)\n"
         "CREATELIST X FROM XG\nINC SP($X = X.P)\nINC SQ($X = X.Q)\n",
         {"SA", "SB", "SC", "SE", "ST", "SP", "SQ"}},
        {"GA [1:8] (T, E)\nXG [300:302] (Q)\n",
         "CREATELIST L FROM GA\nINC SE($G = L.E)\nINC ST($G = L.T)\nCREATELIST X FROM XG\nINC SQ($X = X.Q)\n",
         {"SE", "ST", "SQ"}},
        {"NG [9:13] (NB, NC)\n", "CREATELIST L FROM NG\nINC SB($G = L.NB)\nINC SC($G = L.NC)\nLOOPIF $H = L VALID\n INC SN(GROUP($H))\n",
         {"SB", "SC", "SN"}},
        {"A 4000\nB 4001\nGA [1:8] (E)\n",
         "INC SA(A)\nINC SB(B)\nCREATELIST L FROM GA\nINC SE($G = L.E)\nLOOPIF $H = L VALID\n INC SN(GROUP($H))\n",
         {"SE", "SN", "SA", "SB"}},
    };
    // What each stream's reader counts, from the events that passed.
    std::vector<std::vector<channels>> expected(4);
    for (size_t k = 0; k < readers.size(); k++)
        expected[k].resize(readers[k].spectra.size());
    for (const test_event &e : events) {
        if (!passes(e))
            continue;
        count(expected[0][0], e.a);
        count(expected[0][1], e.b);
        count(expected[0][2], e.c);
        for (const group &g : e.groups) {
            bool ga = g.number <= 8;
            count(expected[0][ga ? 3 : 5], g.words[0]);
            count(expected[0][ga ? 4 : 6], g.words[1]);
            if (ga) {
                count(expected[1][0], g.words[0]);
                count(expected[1][1], g.words[1]);
                count(expected[3][0], g.words[0]);
                count(expected[3][1], g.number);
            } else {
                count(expected[1][2], g.words[1]);
            }
        }
        // the word list's sortword W9 has no address an event can carry: A and B only
        count(expected[3][2], e.a);
        count(expected[3][3], e.b);
        count(expected[2][0], e.b);
        count(expected[2][1], e.c);
        count(expected[2][2], e.b / 100 + 9);
    }
    for (size_t k = 0; k < readers.size(); k++) {
        sort_directory again("stream" + std::to_string(k + 1));
        ASSERT_EQ(again.build(program_of(readers[k])), 0) << again.build_output();
        ASSERT_EQ(run(std::string(TVK_TARVIK) + " sort " + again.dir + "/sort " + streams + "/out" +
                      std::to_string(k + 1) + ".eg > " + again.dir + "/sort.txt 2>&1"),
                  0)
            << "see " << again.dir << "/sort.txt: " << again.build_output();
        for (size_t s = 0; s < readers[k].spectra.size(); s++) {
            EXPECT_FALSE(expected[k][s].empty());
            EXPECT_EQ(again.spectrum(readers[k].spectra[s]), expected[k][s])
                << "stream " << k + 1 << ", " << readers[k].spectra[s];
        }
    }
    run("rm -rf " + streams);
}

} // namespace
