// DOLOOPs built and run with the tarvik command: loops with constant bounds counting up and
// down, and a loop up to a sortword, which runs only in events where the word is valid.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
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
WORD TOP
*SPECTRA
STEPS 64
BELOW 256
*COMMANDS
DOLOOP FROM 1 TO 10 STEP 3
  INC STEPS(LOOP)
DOLOOP J FROM 40 TO 35 STEP -1
  INC STEPS(J)
TOP = GE[1].ENERGY / 256
DOLOOP K FROM 0 TO TOP STEP 1
  INC BELOW(K)
*FINISH
)";

using channels = std::map<int, long>;

int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The non-zero channels that "tarvik spectra DIR NAME" lists as "channel count" lines.
channels listed(const std::string &file)
{
    channels c;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        long channel, count;
        std::string rest;
        if (words >> channel >> count && !(words >> rest))
            c[static_cast<int>(channel)] = count;
    }
    return c;
}

TEST(DoloopEndToEnd, LoopsCountTheirPassesInEveryEvent)
{
    std::string dir = testing::TempDir() + "/doloop_end_to_end";
    ASSERT_EQ(run("rm -rf " + dir + " && mkdir -p " + dir), 0);
    std::ofstream(dir + "/loops.sort") << program;
    std::vector<datagen::sort_event> events = datagen::detector_array_events(3000, 5);
    std::vector<datagen::words> words;
    for (const datagen::sort_event &e : events)
        words.push_back(datagen::eurogam_event_words(e));
    datagen::write_file(dir + "/data.eg", datagen::eurogam_event_blocks(words));

    std::string tarvik = std::string("CC=") + TVK_CC_WRAPPER + " " + TVK_TARVIK;
    // built, with the warning that a loop up to a sortword draws
    ASSERT_EQ(run(tarvik + " build " + dir + "/loops.sort " + dir + "/sort > " + dir + "/build.txt 2>&1"), 4)
        << "see " << dir << "/build.txt";
    ASSERT_EQ(run(tarvik + " sort " + dir + "/sort " + dir + "/data.eg > " + dir + "/sort.txt 2>&1"), 0);
    ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort STEPS > " + dir + "/steps.txt"), 0);
    ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort BELOW > " + dir + "/below.txt"), 0);

    long n = static_cast<long>(events.size());
    channels steps = {{1, n}, {4, n}, {7, n}, {10, n}, {35, n}, {36, n}, {37, n}, {38, n}, {39, n}, {40, n}};
    channels below;
    for (const datagen::sort_event &e : events)
        for (const datagen::sort_group &g : e.groups)
            if (g.number == 1)   // without group 1, TOP is not valid and the loop does not run
                for (int k = 0; k <= static_cast<int16_t>(g.data[0] / 256); k++)
                    below[k]++;
    ASSERT_GT(below.size(), 3u);
    EXPECT_EQ(listed(dir + "/steps.txt"), steps);
    EXPECT_EQ(listed(dir + "/below.txt"), below);
}

} // namespace
