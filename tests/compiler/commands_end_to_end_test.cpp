// A sort program with calibrations, an IF and 1-D and 2-D spectra, built and run with the tarvik
// command over events of known content: every channel must hold what this test counts itself.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sort_events.h"

namespace {

const char program[] = R"(*FORMATS
TDC_RF     4000
TDC_MASTER 4001
SCALER     4002
GE [1:30] (ENERGY, TIME:14, BGO:1, PILEUP:1, ESUM)
SI [40:79] (SIE:12, PID:4)
RECOIL [300, 301, 302] (X, Y, DE, E, TOF)
*DATA
WORD E1, E2
*SPECTRA
CAL1 4096
COIN 128*64
RF 128 16
HIGH 4096
*COMMANDS
E1 = GE[1].ENERGY * 3 / 4 + 2
E2 = GE[8].ENERGY / 2 -
     1
INC CAL1(E1)
INC COIN(E1 / 32, E2 / 64)
INC RF(TDC_RF - 1000)
IF E1 GT 1000
  INC HIGH(E1)
ELSE
  INC HIGH(0)
*FINISH
)";

using channels = std::map<std::vector<int>, long>;

int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The non-zero channels that "tarvik spectra DIR NAME" lists: lines of numbers only.
channels listed(const std::string &file)
{
    channels c;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<long> numbers;
        std::string word;
        bool numeric = true;
        while (words >> word) {
            char *end;
            long value = std::strtol(word.c_str(), &end, 10);
            numeric = numeric && *end == '\0';
            numbers.push_back(value);
        }
        if (numeric && numbers.size() >= 2)
            c[std::vector<int>(numbers.begin(), numbers.end() - 1)] = numbers.back();
    }
    return c;
}

// What the program counts: a sortword holds 16 bits, and a word whose group is missing from
// the event is missing too, so that nothing is counted from it.
void expected(const std::vector<datagen::sort_event> &events, channels *cal1, channels *coin, channels *rf,
              channels *high)
{
    for (const datagen::sort_event &e : events) {
        for (const auto &[address, value] : e.singles)
            if (address == 4000 && value - 1000 >= 0 && value - 1000 < 128)
                (*rf)[{value - 1000}]++;
        const datagen::sort_group *g1 = nullptr, *g2 = nullptr;
        for (const datagen::sort_group &g : e.groups) {
            if (g.number == 1)
                g1 = &g;
            if (g.number == 8)
                g2 = &g;
        }
        int e1 = g1 ? static_cast<int16_t>(g1->data[0] * 3 / 4 + 2) : 0;
        int e2 = g2 ? static_cast<int16_t>(g2->data[0] / 2 - 1) : 0;
        if (g1 && e1 >= 0 && e1 < 4096)
            (*cal1)[{e1}]++;
        if (g1 && e1 <= 1000)   // the IF runs only when its word is there
            (*high)[{0}]++;
        else if (g1 && e1 < 4096)
            (*high)[{e1}]++;
        if (g1 && g2 && e1 / 32 >= 0 && e1 / 32 < 128 && e2 / 64 >= 0 && e2 / 64 < 64)
            (*coin)[{e1 / 32, e2 / 64}]++;
    }
}

TEST(CommandsEndToEnd, CalibratedEnergiesFillTheirSpectra)
{
    std::string dir = testing::TempDir() + "/commands_end_to_end";
    ASSERT_EQ(run("rm -rf " + dir + " && mkdir -p " + dir), 0);
    std::ofstream(dir + "/calibrate.sort") << program;
    std::vector<datagen::sort_event> events = datagen::detector_array_events(6000, 11);
    std::vector<datagen::words> words;
    for (const datagen::sort_event &e : events)
        words.push_back(datagen::eurogam_event_words(e));
    datagen::write_file(dir + "/data.eg", datagen::eurogam_event_blocks(words));

    std::string tarvik = std::string("CC=") + TVK_CC_WRAPPER + " " + TVK_TARVIK;
    ASSERT_EQ(run(tarvik + " build " + dir + "/calibrate.sort " + dir + "/sort > " + dir + "/build.txt 2>&1"), 0)
        << "see " << dir << "/build.txt";
    ASSERT_EQ(run(tarvik + " sort " + dir + "/sort " + dir + "/data.eg > " + dir + "/sort.txt 2>&1"), 0);
    ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort CAL1 > " + dir + "/cal1.txt"), 0);
    ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort COIN > " + dir + "/coin.txt"), 0);
    ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort RF > " + dir + "/rf.txt"), 0);
    ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort HIGH > " + dir + "/high.txt"), 0);

    channels cal1, coin, rf, high;
    expected(events, &cal1, &coin, &rf, &high);
    ASSERT_GT(cal1.size(), 50u);
    ASSERT_GT(coin.size(), 5u);
    EXPECT_EQ(listed(dir + "/cal1.txt"), cal1);
    EXPECT_EQ(listed(dir + "/coin.txt"), coin);
    EXPECT_EQ(listed(dir + "/rf.txt"), rf);
    EXPECT_EQ(listed(dir + "/high.txt"), high);
}

} // namespace
