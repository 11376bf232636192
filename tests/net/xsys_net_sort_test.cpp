// A list-mode run served by the data server on loopback and sorted by the tarvik command through
// the xsys_net plug-in until the server says the run has ended: every channel of every spectrum
// is what this test counts from the events, and what a sort of the same file from disc through
// xsys_list_disc gives.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <fstream>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "net_server.h"
#include "run_files.h"
#include "test_directory.h"

namespace {

using datagen::words;
using channels = std::map<int, long>;
constexpr int parameters = 8;
constexpr int block_length = 4096;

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

// Events of 1 to 8 parameter words; word i is parameter i + 1, sorted into spectrum Si+1.
std::vector<words> list_events(int n, std::map<std::string, channels> &expected)
{
    std::mt19937 rng(1721);
    std::vector<words> events;
    for (int i = 0; i < n; i++) {
        words data(1 + rng() % parameters);
        for (size_t k = 0; k < data.size(); k++) {
            data[k] = static_cast<uint16_t>(rng() % 4096);
            expected["s" + std::to_string(k + 1)][data[k]]++;
        }
        events.push_back(datagen::xsys_event(data, 1));
    }
    return events;
}

std::string list_program()
{
    std::string spectra = "*SPECTRA\n", commands = "*COMMANDS\n";
    for (int p = 1; p <= parameters; p++) {
        spectra += "S" + std::to_string(p) + " 4096\n";
        commands += "INC S" + std::to_string(p) + "(P[" + std::to_string(p) + "].E)\n";
    }
    return "*FORMATS\nP [1:" + std::to_string(parameters) + "] (E)\n" + spectra + commands + "*FINISH\n";
}

TEST(xsys_net_sort, every_channel_of_a_served_run)
{
    tarvik_test::test_directory scratch;
    std::string dir = scratch.path();
    std::map<std::string, channels> expected;
    std::vector<datagen::bytes> blocks;
    for (const words &b : datagen::xsys_data_blocks(list_events(5000, expected), {block_length, 56, -1}))
        blocks.push_back(datagen::big_endian(b));
    datagen::write_file(dir + "/run.dat", blocks);
    std::vector<std::string> served;
    ASSERT_TRUE(load_blocks(dir + "/run.dat", block_length, served));

    std::ofstream(dir + "/list.sort") << list_program();
    std::string tarvik = TVK_TARVIK;
    ASSERT_EQ(run(tarvik + " build " + dir + "/list.sort " + dir + "/sort > " + dir + "/build.txt 2>&1"), 0)
        << read_file(dir + "/build.txt");

    net_server_options options;
    options.port = 0;
    options.block_length = block_length;
    net_server_result result;
    std::promise<int> port;
    std::thread server([&] { serve_blocks(served, options, result, [&](int n) { port.set_value(n); }); });
    std::string source = " --input xsys_net --source 127.0.0.1 --source-port " + std::to_string(port.get_future().get());
    // The sort ends when the server answers that the run has ended; timeout bounds a fault.
    int status = run("timeout 60 " + tarvik + " sort " + dir + "/sort" + source + " > " + dir + "/sort.txt 2>&1");
    server.join();
    std::string out = read_file(dir + "/sort.txt");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(result.served, blocks.size());
    EXPECT_NE(out.find("Good events 5000, bad events 0, bad blocks 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Blocks skipped by the source 0"), std::string::npos) << out;

    ASSERT_EQ(run(tarvik + " build " + dir + "/list.sort " + dir + "/disc > " + dir + "/build.txt 2>&1"), 0);
    std::string disc = " --input xsys_list_disc -b " + std::to_string(block_length) + " " + dir + "/run.dat";
    EXPECT_EQ(run(tarvik + " sort " + dir + "/disc" + disc + " > " + dir + "/disc.txt 2>&1"), 0)
        << read_file(dir + "/disc.txt");
    for (const auto &[name, counts] : expected) {
        for (const char *sort : {"sort", "disc"}) {
            std::string listing = dir + "/" + sort + "-" + name + ".txt";
            ASSERT_EQ(run(tarvik + " spectra " + dir + "/" + sort + " " + name + " > " + listing), 0);
            EXPECT_EQ(listed(listing), counts) << sort << " " << name;
        }
    }
}

} // namespace
