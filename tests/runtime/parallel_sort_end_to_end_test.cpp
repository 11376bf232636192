// A sort cut into shares gives the spectra of one sorter over the whole input, bit for bit: a
// program whose calibrations spread each value over the channel with random numbers (into 1-D,
// 2-D and disc spectra: the workers' sum is made in two ways, copied and in place), sorted
// over three files with -j 1, -j 2, -j 3 and as three shards added by tarvik merge. A worker
// that fails (a corrupt file, a killed process) leaves the saved spectra as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "end_to_end.h"
#include "parallel_sort_data.h"

namespace {

const char program[] = R"(*FORMATS
GE [1:4] (ENERGY)
*DATA
GAINARRAY CAL
WORD C
*SPECTRA
EC [1:4] 4096 32
SPREAD 2048 16
PAIRS 2048 2D 16
HITS 4096 32 DISC
*COMMANDS
CREATELIST L FROM GE
GAIN L.ENERGY CAL
INC EC($G = L.ENERGY) INDEXED $G
C = IRANDOM MOD 2048
INC SPREAD(C)
INC PAIRS(C, L.ENERGY)
INC HITS(L.ENERGY)
*FINISH
)";

using end_to_end::run;
using parallel_data::events;
using parallel_data::same_file;
using parallel_data::tarvik;
using parallel_data::write_events;

// Gains of no whole-number slope, so that the dither decides the channel.
void write_gains(const std::string &dir)
{
    std::ofstream f(dir + "/CAL.gainarray");
    f << "CAL 1024\n";
    for (int g = 0; g < 1024; g++)
        f << g << " 3.2 " << 1.37 + 0.01 * g << " 0.0\n";
}

// The names in dir that start with prefix, sorted.
std::vector<std::string> names_from(const std::string &dir, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().compare(0, prefix.size(), prefix) == 0)
            out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class parallel_sort : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(s.build(program), 0) << s.build_output();
        write_gains(s.dir + "/sort");
        // three files of unequal length, the first long enough to be cut between workers
        files = s.dir + "/a.eg " + s.dir + "/b.eg " + s.dir + "/c.eg";
        write_events(s.dir + "/a.eg", events(1, 30000));
        write_events(s.dir + "/b.eg", events(2, 4000));
        write_events(s.dir + "/c.eg", events(3, 9000));
    }

    // A copy of the built directory, sorted with the options; the status.
    int sort_copy(const std::string &name, const std::string &options)
    {
        EXPECT_EQ(run("cp -r " + s.dir + "/sort " + s.dir + "/" + name), 0);
        return run(tarvik() + " sort " + options + " " + s.dir + "/" + name + " " + files + " > " + s.dir + "/" +
                   name + ".txt 2>&1");
    }

    std::string text(const std::string &name) const
    {
        std::ifstream in(s.dir + "/" + name + ".txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::string spectra(const std::string &name) const { return s.dir + "/" + name + "/spectra.tvk"; }

    end_to_end::sort_directory s{"parallel"};
    std::string files;
};

TEST_F(parallel_sort, any_number_of_sorters_and_shards_give_the_same_spectra)
{
    ASSERT_EQ(sort_copy("j1", "-j 1"), 0) << text("j1");
    // The random numbers spread the counts: many channels of SPREAD are filled.
    ASSERT_EQ(run(tarvik() + " spectra " + s.dir + "/j1 spread > " + s.dir + "/spread.txt"), 0);
    EXPECT_GT(end_to_end::listed(s.dir + "/spread.txt").size(), 1500u);

    for (const char *j : {"2", "3"}) {
        std::string name = std::string("j") + j;
        ASSERT_EQ(sort_copy(name, std::string("-j ") + j), 0) << text(name);
        EXPECT_TRUE(same_file(spectra("j1"), spectra(name))) << "-j " << j;
        EXPECT_NE(text(name).find("by " + std::string(j) + " sorters"), std::string::npos) << text(name);
    }
    // With -p one progress line counts every worker's blocks: its last says all of them.
    ASSERT_EQ(sort_copy("progress", "-j 2 -p"), 0) << text("progress");
    std::string blocks = text("j1").substr(text("j1").find("Blocks read ") + 12);
    blocks = blocks.substr(0, blocks.find(' '));
    EXPECT_NE(text("progress").find("\r" + blocks + " blocks  "), std::string::npos) << text("progress");
    EXPECT_NE(text("progress").find("by 2 sorters \n"), std::string::npos) << text("progress");
    // The summary counts every block and event once, as one sorter's does.
    auto counts = [](const std::string &t) { return t.substr(0, t.find(" MB in")); };
    EXPECT_EQ(counts(text("j1")).substr(0, counts(text("j1")).rfind('\n')),
              counts(text("j3")).substr(0, counts(text("j3")).rfind('\n')));

    // Shards, each sorted on its own, added by tarvik merge.
    ASSERT_EQ(run("cp -r " + s.dir + "/sort " + s.dir + "/farm"), 0);
    std::string shards;
    for (int k = 1; k <= 3; k++) {
        ASSERT_EQ(run(tarvik() + " sort --shard " + std::to_string(k) + "/3 " + s.dir + "/farm " + files +
                      " > /dev/null 2>&1"),
                  0);
        shards += " " + s.dir + "/farm/shard-" + std::to_string(k);
    }
    ASSERT_EQ(run(tarvik() + " merge " + s.dir + "/merged" + shards + " > /dev/null"), 0);
    EXPECT_TRUE(same_file(spectra("j1"), spectra("merged")));

    // A second sort adds to the saved spectra as one sorter does.
    ASSERT_EQ(run(tarvik() + " sort -j 1 " + s.dir + "/j1 " + files + " > /dev/null 2>&1"), 0);
    ASSERT_EQ(run(tarvik() + " sort -j 2 " + s.dir + "/j2 " + files + " > /dev/null 2>&1"), 0);
    EXPECT_TRUE(same_file(spectra("j1"), spectra("j2")));
}

// Saved spectra are added in, and one that the program no longer defines is kept unchanged: the
// first worker then saves a spectra file rather than leaving its counts in its live file.
TEST_F(parallel_sort, saved_spectra_and_ones_no_longer_defined_are_kept)
{
    ASSERT_EQ(sort_copy("saved", "-j 1"), 0) << text("saved");
    std::ifstream in(spectra("saved"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // the first record again under a name specinfo does not have, the count one more
    uint32_t count, name_length;
    std::memcpy(&count, bytes.data() + 12, 4);
    std::memcpy(&name_length, bytes.data() + 16, 4);
    uint64_t space;
    std::memcpy(&space, bytes.data() + 20 + name_length + 24, 8);
    std::string record = bytes.substr(16, 4 + name_length + 32 + space);
    record[4] = 'x';
    count++;
    std::memcpy(bytes.data() + 12, &count, 4);
    std::ofstream(spectra("saved"), std::ios::binary) << bytes << record;
    ASSERT_EQ(run("cp -r " + s.dir + "/saved " + s.dir + "/saved2"), 0);
    for (const char *j : {"1", "2"}) {
        std::string d = s.dir + "/saved" + (j[0] == '1' ? "" : "2");
        ASSERT_EQ(run(tarvik() + " sort -j " + j + " " + d + " " + files + " > " + d + ".txt 2>&1"), 0)
            << run("cat " + d + ".txt");
    }
    EXPECT_TRUE(same_file(spectra("saved"), spectra("saved2")));
    std::ifstream again(spectra("saved2"), std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(after.find(record), std::string::npos);   // unchanged
}

TEST_F(parallel_sort, a_failing_worker_leaves_the_spectra_as_they_were)
{
    ASSERT_EQ(sort_copy("before", "-j 2"), 0) << text("before");
    ASSERT_EQ(run("cp " + spectra("before") + " " + s.dir + "/saved.tvk"), 0);
    // b.eg's second block says it is longer than any block: the worker sorting it fails.
    std::fstream f(s.dir + "/b.eg", std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(16384 + 20);
    int32_t huge = 1 << 30;
    f.write(reinterpret_cast<const char *>(&huge), 4);
    f.close();
    int status = run(tarvik() + " sort -j 2 " + s.dir + "/before " + files + " > " + s.dir + "/failed.txt 2>&1");
    EXPECT_NE(status, 0);
    EXPECT_NE(text("failed").find("corrupt block header"), std::string::npos) << text("failed");
    EXPECT_NE(text("failed").find("spectra of " + s.dir + "/before are as they were"), std::string::npos)
        << text("failed");
    EXPECT_TRUE(same_file(spectra("before"), s.dir + "/saved.tvk"));
    EXPECT_NE(run("test -e " + s.dir + "/before/.tarvik-work"), 0);   // no worker directory left

    // A worker killed outright: the second share's sorter dies of SIGKILL as it starts.
    write_events(s.dir + "/b.eg", events(2, 4000));
    std::string dir = s.dir + "/before";
    ASSERT_EQ(run("mv " + dir + "/sorter " + dir + "/real-sorter"), 0);
    std::ofstream(dir + "/sorter") << "#!/bin/sh\ncase \"$*\" in *'--share 2/2'*) kill -9 $$;; esac\nexec " + dir +
                                          "/real-sorter \"$@\"\n";
    ASSERT_EQ(run("chmod +x " + dir + "/sorter"), 0);
    status = run(tarvik() + " sort -j 2 " + dir + " " + files + " > " + s.dir + "/killed.txt 2>&1");
    EXPECT_EQ(status, 128 + 9);
    EXPECT_NE(text("killed").find("worker 2 of 2 stopped with status 137"), std::string::npos) << text("killed");
    EXPECT_TRUE(same_file(spectra("before"), s.dir + "/saved.tvk"));
}

// Files of longer or packed blocks sort without -b, every event once, and the sorter says what
// it found when the progress line is on. (The random numbers follow the blocks, so the spectra
// of other blocks are not those of 16384-byte ones; one sorter's and two sorters' are the same.)
TEST_F(parallel_sort, block_lengths_are_found_from_the_files)
{
    ASSERT_EQ(sort_copy("plain", "-j 1"), 0) << text("plain");
    std::vector<datagen::sort_event> a = events(1, 30000), b = events(2, 4000), c = events(3, 9000);
    write_events(s.dir + "/a.eg", a, 32768);
    write_events(s.dir + "/b.eg", b, 16408, 16384);
    write_events(s.dir + "/c.eg", c, 65536);
    ASSERT_EQ(sort_copy("found", "-j 1 -p"), 0) << text("found");
    auto events_line = [](const std::string &t) {
        size_t at = t.find("Events read");
        return at == std::string::npos ? std::string() : t.substr(at, t.find('\n', at) - at);
    };
    EXPECT_NE(events_line(text("plain")), "");
    EXPECT_EQ(events_line(text("plain")), events_line(text("found")));
    EXPECT_NE(text("found").find("a.eg: blocks of 32768 bytes"), std::string::npos) << text("found");
    EXPECT_NE(text("found").find("b.eg: packed blocks"), std::string::npos) << text("found");
    // cut between blocks of the length found
    ASSERT_EQ(sort_copy("found2", "-j 2"), 0) << text("found2");
    EXPECT_TRUE(same_file(spectra("found"), spectra("found2")));
    // -b wins: told 16384, the file of 32768-byte blocks is refused at its first block
    EXPECT_EQ(sort_copy("told", "-j 1 -b 16384"), 1);
    EXPECT_NE(text("told").find("a.eg block 1: data length"), std::string::npos) << text("told");
}

// Without files the sort reads runinfo, whose names are relative to the sort directory and
// whose entries may hold block ranges; the workers, in directories of their own, read them so too.
TEST_F(parallel_sort, runinfo_names_relative_to_the_sort_directory)
{
    std::string sorted[2];
    for (int j = 1; j <= 2; j++) {
        std::string d = s.dir + "/runinfo" + std::to_string(j);
        ASSERT_EQ(run("cp -r " + s.dir + "/sort " + d), 0);
        std::ofstream(d + "/runinfo") << "DISC ../a.eg 2 9\nDISC   ../b.eg 0 0\nDISC " << s.dir << "/c.eg 0 0\n";
        ASSERT_EQ(run(tarvik() + " sort -j " + std::to_string(j) + " " + d + " > " + d + ".txt 2>&1"), 0)
            << run("cat " + d + ".txt");
        sorted[j - 1] = d + "/spectra.tvk";
    }
    EXPECT_TRUE(same_file(sorted[0], sorted[1]));
    // the range and the relative names were read: blocks 2-9 of a.eg and the whole of b.eg and c.eg
    std::ifstream in(s.dir + "/runinfo2.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("by 2 sorters"), std::string::npos) << text;
    EXPECT_EQ(text.find("missing"), std::string::npos) << text;
    EXPECT_EQ(text.find("cannot"), std::string::npos) << text;
}

// The summary lines of the output streams in a sort's output.
std::string stream_lines(const std::string &path)
{
    std::ifstream in(path);
    std::string lines;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 14, "Output stream ") == 0 && line.find(" events in ") != std::string::npos)
            lines += line + "\n";
    return lines;
}

// A sort fills its output blocks across input blocks and files: the workers' events must be
// packed again in input order, so that the files equal one sorter's, series and plug-in included.
TEST(parallel_output, output_files_equal_one_sorters_whatever_the_shares)
{
    std::string gated = program;
    gated.replace(gated.find("*FINISH"), 7, "IF C PASSES (0, 700)\n{\n  OUTPUT 1 EVENT\n  OUTPUT 2 EVENT\n}\n*FINISH");
    end_to_end::sort_directory s{"parallel-output"};
    ASSERT_EQ(s.build(gated), 0) << s.build_output();
    write_gains(s.dir + "/sort");
    std::string files = s.dir + "/a.eg " + s.dir + "/b.eg";
    write_events(s.dir + "/a.eg", events(4, 30000));
    write_events(s.dir + "/b.eg", events(5, 9000));
    auto sort = [&](const std::string &name, const std::string &j) {
        std::string d = s.dir + "/" + name, o = s.dir + "/" + name + "-";
        EXPECT_EQ(run("cp -r " + s.dir + "/sort " + d), 0);
        return run(tarvik() + " sort -j " + j + " -o 1=" + o + "ev.eg -o 2=" + o + "ev.cz --max-file-size 40000" +
                   " --output-handler 2=eurogam_cz_out " + d + " " + files + " > " + d + ".txt 2>&1");
    };
    ASSERT_EQ(sort("j1", "1"), 0);
    std::vector<std::string> outputs = names_from(s.dir, "j1-ev.");
    ASSERT_GT(outputs.size(), 4u);   // a series of each stream
    for (const char *j : {"2", "3"}) {
        std::string name = std::string("j") + j;
        ASSERT_EQ(sort(name, j), 0) << name;
        EXPECT_EQ(names_from(s.dir, name + "-ev.").size(), outputs.size());
        for (const std::string &f : outputs)
            EXPECT_TRUE(same_file(s.dir + "/" + f, s.dir + "/" + name + f.substr(2))) << f << " -j " << j;
        EXPECT_TRUE(same_file(s.dir + "/j1/spectra.tvk", s.dir + "/" + name + "/spectra.tvk"));
        // the summary's stream lines count what was written, as one sorter's do
        std::string one = stream_lines(s.dir + "/j1.txt"), many = stream_lines(s.dir + "/" + name + ".txt");
        for (size_t at; (at = many.find(name + "-ev")) != std::string::npos;)
            many.replace(at, name.size(), "j1");
        EXPECT_NE(one.find("Output stream 2: "), std::string::npos) << one;
        EXPECT_EQ(one, many);
    }
}

// State a sort leaves besides its spectra that shares cannot be combined into, and arrays that
// carry values from one event to the next, are refused with -j and --shard, naming the array or
// what the program writes; without -j such a sort runs as one sorter.
TEST(parallel_state, state_one_sorter_must_write_is_refused_by_name)
{
    const std::string head = "*FORMATS\nGE [1:4] (ENERGY)\n*DATA\nWORD G\n";
    const std::string loop = "*SPECTRA\nS 4096 32\n*COMMANDS\nCREATELIST L FROM GE\nLOOPIF $G = L VALID\n{\n"
                             "G = GROUP($G)\n";
    struct {
        const char *name;
        std::string program;
        const char *named;
    } cases[] = {
        {"event-set", head + "VALUEARRAY LAST [1:4] SAVE\n0 0 0 0\n" + loop + "LAST(G) = $G.ENERGY\n}\n*FINISH\n",
         "the array LAST declared SAVE is set from the events, and only one sorter sees the last of them"},
        {"own-index", head + "VALUEARRAY N [1:4] SAVE\n0 0 0 0\n" + loop + "N(G) = N(1) + 1\n}\n*FINISH\n",
         "the array N declared SAVE is set from the events"},
        {"real-sum", head + "VALUEARRAY R [1:4] SAVE\n0.0 0.0 0.0 0.0\n" + loop + "R(G) = R(G) + 1\n}\n*FINISH\n",
         "the array R declared SAVE is a real array summed over the events"},
        {"counter-read", head + "VALUEARRAY N [1:4] SAVE\n0 0 0 0\n" + loop + "N(G) = N(G) + 1\nG = N(G)\nINC S(G)\n}\n*FINISH\n",
         "the array N declared SAVE is read by the commands that count in it"},
        {"carried", head + "VALUEARRAY T [1:4]\n0 0 0 0\n" + loop + "T(G) = T(G) + 1\nG = T(G)\nINC S(G)\n}\n*FINISH\n",
         "the array T is changed and read by the commands, which carry its values from one event to the next"},
        {"sortword", head + "WORD C = 0\n" + loop + "C = C + 1\n}\nINC S(C)\n*FINISH\n",
         "the sortword C keeps its value from one event to the next"},
        {"skipped-set", head + "WORD C = 0\n" + loop + "}\nIF G EQ 2\n{\nGOTO SKIP\n}\nC = 1\nLABEL SKIP\n"
                                                        "INC S(C)\n*FINISH\n",
         "the sortword C keeps its value from one event to the next"},
    };
    for (const auto &c : cases) {
        end_to_end::sort_directory s{std::string("state-") + c.name};
        ASSERT_EQ(s.build(c.program), 0) << c.name << ": " << s.build_output();
        write_events(s.dir + "/a.eg", events(1, 2000));
        std::string d = s.dir + "/sort", out = s.dir + "/out.txt", in = " " + s.dir + "/a.eg " + s.dir + "/a.eg";
        for (const char *cut : {"-j 2 ", "--shard 1/2 "}) {
            EXPECT_EQ(run(tarvik() + " sort " + cut + d + in + " > " + out + " 2>&1"), 2) << c.name;
            std::ifstream f(out);
            std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
            EXPECT_NE(text.find(c.named), std::string::npos) << c.name << " " << cut << ": " << text;
        }
        EXPECT_EQ(run(tarvik() + " sort -q " + d + in + " > /dev/null 2>&1"), 0) << c.name;
    }
}

TEST_F(parallel_sort, what_one_sorter_must_do_is_refused_with_j)
{
    EXPECT_EQ(run(tarvik() + " sort -j 0 " + s.dir + "/one " + files + " > /dev/null 2>&1"), 2);
    EXPECT_EQ(run(tarvik() + " sort --shard 4/3 " + s.dir + "/one " + files + " > /dev/null 2>&1"), 2);
}

} // namespace
