// Xsys runs archived on a labelled tape image, sorted by the tarvik command through the xsys_tape
// plug-in with *RUNFILES entries by plain name, list, span and pattern, in module mode and in
// group mode: every spectrum must equal, channel by channel, the sort of the same runs from disc
// through xsys_disc. The volume is written by tarvik tape write in two mount sessions: a run of
// fixed-length records, then one of variable-length records and one whose name is longer than the
// 17 characters of HDR1 (so it has HDR3 and HDR4).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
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
using spectra_text = std::map<std::string, std::string>;

constexpr int adc_vsn = 3;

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

struct tape_run {
    const char *name;       // on tape
    long events;
    std::vector<words> blocks;
};

// Events of up to 6 ADC channels, a comment block first, packed into 1024-byte Xsys blocks.
std::vector<words> run_blocks(unsigned seed, int events)
{
    std::mt19937 rng(seed);
    std::vector<words> raw;
    for (int i = 0; i < events; i++) {
        words data;
        unsigned used = 0;
        for (int k = 1 + static_cast<int>(rng() % 6); k > 0; k--) {
            unsigned sa = rng() % 16;
            if (!(used & 1u << sa))
                data.push_back(static_cast<uint16_t>(sa << 12 | (rng() % 4096)));
            used |= 1u << sa;
        }
        raw.push_back(datagen::xsys_event(datagen::fera_module(adc_vsn, data)));
    }
    std::vector<words> blocks = datagen::xsys_data_blocks(raw);
    blocks.insert(blocks.begin(), datagen::xsys_comment_block("run start", 0x80FE));
    return blocks;
}

// A run as tarvik tape write takes it: the blocks' words in our byte order, one record each.
void write_tape_file(const std::string &path, const std::vector<words> &blocks)
{
    std::vector<datagen::bytes> records;
    for (const words &b : blocks) {
        records.emplace_back(b.size() * 2);
        std::memcpy(records.back().data(), b.data(), records.back().size());
    }
    datagen::write_file(path, records);
}

std::string disc_file(const std::string &dir, size_t i)
{
    return dir + "/run" + std::to_string(i + 1) + ".dat";
}

// Module mode: group 10 + sa holds one word, a spectrum per group.
std::string module_program(std::vector<std::string> &names)
{
    std::string spectra = "*SPECTRA\n", commands = "*COMMANDS\n";
    for (int sa = 0; sa < 16; sa++) {
        std::string g = std::to_string(10 + sa);
        spectra += "M" + g + " 4096\n";
        commands += "INC M" + g + "(ADC[" + g + "].E)\n";
        names.push_back("m" + g);
    }
    return "*FORMATS\nADC [10:25] (E)\n" + spectra + commands;
}

// Group mode: groups 20 and 21 over channels 0-5 and 6-15.
std::string group_program(std::vector<std::string> &names)
{
    std::string formats = "*FORMATS\nG20 [20] (A, B, C, D, E, F)\nG21 [21] (A, B, C, D, E, F, G, H, I, J)\n";
    std::string spectra = "*SPECTRA\n", commands = "*COMMANDS\n";
    for (int g = 20; g <= 21; g++)
        for (char item = 'A'; item < (g == 20 ? 'G' : 'K'); item++) {
            std::string name = "S" + std::to_string(g) + item;
            spectra += name + " 4096\n";
            commands += "INC " + name + "(G" + std::to_string(g) + "[" + std::to_string(g) + "]." + item + ")\n";
            names.push_back("s" + std::to_string(g) + static_cast<char>(item - 'A' + 'a'));
        }
    return formats + spectra + commands;
}

const char *const group_config = "group 20 3:0 3:1 3:2 3:3 3:4 3:5\ngroup 21 3:6 3:7 3:8 3:9 3:10 3:11 3:12 3:13 3:14 3:15\n";

// Events in blocks first to last (counted from 1; 0: to the end) of a run.
long events_in(const std::vector<words> &blocks, size_t first, size_t last)
{
    long n = 0;
    for (size_t k = first; k <= (last ? last : blocks.size()); k++) {
        const words &b = blocks[k - 1];
        for (size_t p = (b[1] & 0x3FF) / 2; b[0] >= 384 && p < b.size() && b[p] != 0; p += b[p] / 2)
            n++;
    }
    return n;
}

struct part {
    size_t run;            // 0-based
    size_t first, last;    // blocks
};

// One selection of runs: the *RUNFILES lines for the tape, and the parts of the runs they read,
// which the disc sort names as DISC entries.
struct selection {
    const char *form;
    const char *entries;
    std::vector<part> parts;
};

const selection selections[] = {
    {"names", "RUNA RUN1\nRUNA RUN2\nRUNA RUN3LONGNAMEOFTHERUN\n", {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}},
    {"list", "RUNA RUN1,RUN3LONGNAMEOFTHERUN\n", {{0, 1, 0}, {2, 1, 0}}},
    {"span", "RUNA RUN1-RUN2\n", {{0, 1, 0}, {1, 1, 0}}},
    {"pattern", "RUNA RUN2*\n", {{1, 1, 0}}},
    {"blocks", "RUNA RUN1 3 5\nRUNA RUN3LONGNAMEOFTHERUN 4\n", {{0, 3, 5}, {2, 4, 0}}},
};

struct tape_sort : ::testing::TestWithParam<bool> {
    std::string dir, tarvik = TVK_TARVIK;
    std::vector<std::string> names;

    // Builds the program with the *RUNFILES entries in DIR/NAME, its .tarvik.cf beside it.
    void build(const std::string &name, const std::string &program, const std::string &entries,
               const std::string &cf)
    {
        std::string source = dir + "/" + name + ".sort", log = dir + "/build.txt";
        std::ofstream(source) << program + "*RUNFILES\n" + entries + "*FINISH\n";
        // Status 4: sortgen warns that a name longer than 17 characters is cut to them.
        int status = run(tarvik + " build " + source + " " + dir + "/" + name + " > " + log + " 2>&1");
        ASSERT_TRUE(status == 0 || status == 4) << read_file(log);
        std::ofstream(dir + "/" + name + "/.tarvik.cf") << cf;
    }

    // Sorts the runinfo of DIR/NAME with -c and lists every spectrum; the sorter's output in out.
    spectra_text sort(const std::string &name, const std::string &input, std::string &out)
    {
        std::string log = dir + "/sort.txt";
        int status = run(tarvik + " sort -c " + dir + "/" + name + " " + input + " > " + log + " 2>&1");
        out = read_file(log);
        EXPECT_EQ(status, 0) << out;
        spectra_text t;
        for (const std::string &n : names) {
            run(tarvik + " spectra " + dir + "/" + name + " " + n + " > " + dir + "/sp.txt 2>&1");
            t[n] = read_file(dir + "/sp.txt");
        }
        return t;
    }
};

TEST_P(tape_sort, every_selection_of_runs_sorts_as_from_disc)
{
    bool group_mode = GetParam();
    tarvik_test::test_directory scratch;
    dir = scratch.path();
    std::vector<tape_run> runs = {{"RUN1", 900, {}}, {"RUN2", 700, {}}, {"RUN3LONGNAMEOFTHERUN", 500, {}}};
    for (size_t i = 0; i < runs.size(); i++) {
        runs[i].blocks = run_blocks(static_cast<unsigned>(i + 1), static_cast<int>(runs[i].events));
        write_tape_file(dir + "/" + runs[i].name + ".tape", runs[i].blocks);
    }
    // RUN1 in format F (1024-byte records, one a block); RUN2 and the long name in format D,
    // eight records to a block.
    std::string image = dir + "/volume.tap", log = dir + "/tape.txt";
    std::string write = tarvik + " tape write " + image + " --volume RUNA ";
    ASSERT_EQ(run(write + "--block 1024 RUN1=" + dir + "/RUN1.tape > " + log + " 2>&1"), 0) << read_file(log);
    ASSERT_EQ(run(write + "--block 8256 --record 1024 RUN2=" + dir + "/RUN2.tape RUN3LONGNAMEOFTHERUN=" + dir +
                  "/RUN3LONGNAMEOFTHERUN.tape > " + log + " 2>&1"),
              0)
        << read_file(log);
    ASSERT_EQ(run(tarvik + " tape list " + image + " > " + log + " 2>&1"), 0) << read_file(log);
    std::string listing = read_file(log);
    for (const char *file : {"RUN1 ", "RUN2 ", "RUN3LONGNAMEOFTHERUN "})
        EXPECT_NE(listing.find(file), std::string::npos) << listing;
    for (size_t i = 0; i < runs.size(); i++) {
        std::vector<datagen::bytes> disc;
        for (const words &b : runs[i].blocks)
            disc.push_back(datagen::big_endian(b));
        datagen::write_file(disc_file(dir, i), disc);
    }
    std::string program = group_mode ? group_program(names) : module_program(names);
    std::string cf = std::string("module adc 3 0 16 12 10\n") + (group_mode ? group_config : "");

    for (const selection &s : selections) {
        SCOPED_TRACE(s.form);
        std::string disc_entries;
        long events = 0;
        for (const part &p : s.parts) {
            disc_entries += "DISC " + disc_file(dir, p.run) + " " + std::to_string(p.first) + " " +
                            std::to_string(p.last) + "\n";
            events += events_in(runs[p.run].blocks, p.first, p.last);
        }
        std::string tape_dir = std::string("tape-") + s.form, disc_dir = std::string("disc-") + s.form;
        build(tape_dir, program, s.entries, cf);
        build(disc_dir, program, disc_entries, cf);
        std::string tape_out, disc_out;
        spectra_text from_tape = sort(tape_dir, "--input xsys_tape --drive st7=" + image, tape_out);
        spectra_text from_disc = sort(disc_dir, "--input xsys_disc", disc_out);
        std::string read = "Events read " + std::to_string(events) + " ";
        EXPECT_NE(tape_out.find(read), std::string::npos) << tape_out;
        EXPECT_NE(disc_out.find(read), std::string::npos) << disc_out;
        for (const std::string &n : names)
            EXPECT_EQ(from_tape[n], from_disc[n]) << n;
    }
}

INSTANTIATE_TEST_SUITE_P(modes, tape_sort, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "group_mode" : "module_mode"; });

} // namespace
