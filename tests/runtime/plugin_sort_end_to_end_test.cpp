// A run file of Xsys Fera events of known content sorted by the tarvik command through the
// xsys_disc plug-in, in module mode and in group mode, with programs that histogram every group
// item: every channel of every spectrum and the sorter's counters must be what this test counts,
// also when the translated events, written compressed to an output stream, are sorted again.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "run_files.h"
#include "test_directory.h"

namespace {

using datagen::words;
using channels = std::map<int, long>;

constexpr int adc_vsn = 3;
constexpr int base_group = 10;

struct hit {
    int sa;
    int value;
};
using event_hits = std::vector<hit>;

int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Up to 8 channels of the 16-channel ADC, each at most once, 12-bit values.
std::vector<event_hits> random_events(int n)
{
    std::mt19937 rng(6061);
    std::vector<event_hits> events;
    for (int i = 0; i < n; i++) {
        event_hits e;
        unsigned used = 0;
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0; k--) {
            int sa = static_cast<int>(rng() % 16);
            if (used & 1u << sa)
                continue;
            used |= 1u << sa;
            e.push_back({sa, static_cast<int>(rng() % 4096)});
        }
        events.push_back(e);
    }
    return events;
}

words readout(const event_hits &e)
{
    words data;
    for (const hit &h : e)
        data.push_back(static_cast<uint16_t>(h.sa << 12 | h.value));
    return datagen::fera_module(adc_vsn, data);
}

// The run: a comment block, the good events with one over-long event among them, and one block
// that the translator's block check refuses (its first event id is above 200).
void write_run(const std::string &path, const std::vector<event_hits> &events)
{
    std::vector<words> raw;
    for (size_t i = 0; i < events.size(); i++) {
        raw.push_back(datagen::xsys_event(readout(events[i])));
        if (i == events.size() / 2)
            raw.push_back(datagen::xsys_event(words(300, 0)));
    }
    std::vector<words> blocks = datagen::xsys_data_blocks(raw);
    blocks.insert(blocks.begin(), datagen::xsys_comment_block("end to end", 0x80FE));
    std::vector<words> refused = datagen::xsys_data_blocks({datagen::xsys_event(readout({{1, 7}}), 201)});
    blocks.insert(blocks.begin() + 3, refused.front());
    std::vector<datagen::bytes> disc;
    for (const words &b : blocks)
        disc.push_back(datagen::big_endian(b));
    datagen::write_file(path, disc);
}

// Group mode: three fixed-length groups over the ADC's channels.
const std::vector<std::vector<int>> group_channels = {{0, 1, 2, 3}, {4, 5, 6, 7, 8}, {9, 10, 11, 12, 13, 14, 15}};
constexpr int first_group = 20;

std::string item_name(int g, int i)
{
    return "S" + std::to_string(g) + static_cast<char>('A' + i);
}

// Module mode: group 10 + sa holds one word; a spectrum per group.
std::string module_program(std::map<std::string, channels> &expected, const std::vector<event_hits> &events)
{
    std::string text = "*FORMATS\nADC [10:25] (E)\n*SPECTRA\n";
    std::string commands = "*COMMANDS\nOUTPUT 2 EVENT\n";
    for (int sa = 0; sa < 16; sa++) {
        std::string g = std::to_string(base_group + sa);
        text += "M" + g + " 4096\n";
        commands += "INC M" + g + "(ADC[" + g + "].E)\n";
        expected["m" + g];
    }
    for (const event_hits &e : events)
        for (const hit &h : e)
            expected["m" + std::to_string(base_group + h.sa)][h.value]++;
    return text + commands + "*FINISH\n";
}

std::string group_program(std::map<std::string, channels> &expected, const std::vector<event_hits> &events)
{
    std::string formats = "*FORMATS\n", spectra = "*SPECTRA\n", commands = "*COMMANDS\nOUTPUT 2 EVENT\n";
    for (size_t k = 0; k < group_channels.size(); k++) {
        int g = first_group + static_cast<int>(k);
        std::string items;
        for (size_t i = 0; i < group_channels[k].size(); i++) {
            std::string item(1, static_cast<char>('A' + i));
            items += (i ? ", " : "") + item;
            spectra += item_name(g, static_cast<int>(i)) + " 4096\n";
            commands += "INC " + item_name(g, static_cast<int>(i)) + "(G" + std::to_string(g) + "[" +
                        std::to_string(g) + "]." + item + ")\n";
        }
        formats += "G" + std::to_string(g) + " [" + std::to_string(g) + "] (" + items + ")\n";
    }
    // A fixed-length group is written whole when any of its channels fired; the others are 0.
    for (const event_hits &e : events)
        for (size_t k = 0; k < group_channels.size(); k++) {
            std::map<int, int> values;
            for (const hit &h : e)
                values[h.sa] = h.value;
            bool present = false;
            for (int sa : group_channels[k])
                present = present || values.count(sa);
            for (size_t i = 0; i < group_channels[k].size(); i++) {
                std::string name = item_name(first_group + static_cast<int>(k), static_cast<int>(i));
                for (char &c : name)
                    c = static_cast<char>(std::tolower(c));
                channels &sp = expected[name];
                if (present)
                    sp[values.count(group_channels[k][i]) ? values[group_channels[k][i]] : 0]++;
            }
        }
    return formats + spectra + commands + "*FINISH\n";
}

std::string group_config()
{
    std::string cf;
    for (size_t k = 0; k < group_channels.size(); k++) {
        cf += "group " + std::to_string(first_group + static_cast<int>(k));
        for (int sa : group_channels[k])
            cf += " " + std::to_string(adc_vsn) + ":" + std::to_string(sa);
        cf += "\n";
    }
    return cf;
}

// "tarvik spectra DIR NAME": a line "channel count" per non-zero channel.
channels listed(const std::string &file)
{
    channels c;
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

struct plugin_sort : ::testing::TestWithParam<bool> {};

TEST_P(plugin_sort, every_channel_and_counter_through_xsys_disc)
{
    bool group_mode = GetParam();
    tarvik_test::test_directory scratch;
    std::string dir = scratch.path();
    ASSERT_EQ(run("mkdir -p " + dir + "/cf"), 0);
    std::vector<event_hits> events = random_events(3000);
    write_run(dir + "/run.dat", events);

    std::map<std::string, channels> expected;
    std::string program = group_mode ? group_program(expected, events) : module_program(expected, events);
    std::ofstream(dir + "/items.sort") << program;
    std::string cf = "module adc " + std::to_string(adc_vsn) + " 0 16 12 " + std::to_string(base_group) + "\n";
    // Module mode reads the configuration from the sort directory, group mode from --basedir.
    std::string cf_dir = group_mode ? dir + "/cf" : dir + "/sort";
    std::string tarvik = TVK_TARVIK;
    ASSERT_EQ(run(tarvik + " build " + dir + "/items.sort " + dir + "/sort > " + dir + "/build.txt 2>&1"), 0)
        << read_file(dir + "/build.txt");
    std::ofstream(cf_dir + "/.tarvik.cf") << cf + (group_mode ? group_config() : "");
    std::string basedir = group_mode ? " --basedir " + cf_dir : "";
    // Every translated event also goes to output stream 2 through the compressed output
    // plug-in, which keeps its file in discfd[1] beside the input plug-in's discfd[0].
    std::string output = " --output 2=" + dir + "/events.cz --output-handler 2=eurogam_cz_out";
    int status = run(tarvik + " sort " + dir + "/sort --input xsys_disc" + basedir + output + " " + dir +
                     "/run.dat > " + dir + "/sort.txt 2>&1");
    std::string out = read_file(dir + "/sort.txt");
    EXPECT_EQ(status, 1) << out;   // the refused block makes the input damaged
    EXPECT_NE(out.find("Good events 3000, bad events 1, bad blocks 1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Events read 3000 "), std::string::npos) << out;
    EXPECT_NE(out.find("Output stream 2: 3000 events in "), std::string::npos) << out;

    // The translated events sorted again from the compressed file give the same spectra.
    for (const char *again : {"", " -c"}) {
        if (*again) {
            int status = run(tarvik + " sort -q -c " + dir + "/sort " + dir + "/events.cz > " + dir +
                             "/again.txt 2>&1");
            ASSERT_EQ(status, 0) << read_file(dir + "/again.txt");
        }
        for (const auto &[name, want] : expected) {
            ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort " + name + " > " + dir + "/sp.txt 2>&1"), 0) << name;
            EXPECT_EQ(listed(dir + "/sp.txt"), want) << name << again;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(modes, plugin_sort, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "group_mode" : "module_mode"; });

} // namespace
