// On-line sorting through the tarvik command: tarvik-ringsim plays an Xsys run into a ring in
// the test's directory while `tarvik sort DIR --input xsys_online` follows it; once the live
// spectra hold every count the sort is stopped, and its spectra must equal those of a disc sort
// of the same file through xsys_disc. A second sort is held still while a writer that never waits
// goes round the ring past it: it reports the blocks it skipped and sorts the rest.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_files.h"
#include "test_directory.h"

namespace {

using datagen::words;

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

// Events of the 16-channel ADC (module 3) with 1 to 8 channels of 12-bit values.
void write_run(const std::string &path, int n)
{
    std::mt19937 rng(909);
    std::vector<words> events;
    for (int i = 0; i < n; i++) {
        words data;
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0; k--)
            data.push_back(static_cast<uint16_t>((rng() % 16) << 12 | (rng() % 4096)));
        events.push_back(datagen::xsys_event(datagen::fera_module(3, data)));
    }
    std::vector<datagen::bytes> disc;
    for (const words &b : datagen::xsys_data_blocks(events))
        disc.push_back(datagen::big_endian(b));
    datagen::write_file(path, disc);
}

// A spectrum of each ADC channel, group 10 + sub-address.
std::string program()
{
    std::string spectra = "*SPECTRA\n", commands = "*COMMANDS\n";
    for (int g = 10; g <= 25; g++) {
        spectra += "M" + std::to_string(g) + " 4096\n";
        commands += "INC M" + std::to_string(g) + "(ADC[" + std::to_string(g) + "].E)\n";
    }
    return "*FORMATS\nADC [10:25] (E)\n" + spectra + commands + "*FINISH\n";
}

// The sum of the listing's last column: the total counts of every spectrum.
long total_counts(const std::string &listing)
{
    std::istringstream lines(listing);
    long total = 0;
    for (std::string line; std::getline(lines, line);) {
        size_t last = line.find_last_of(' ');
        if (last != std::string::npos && last + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[last + 1])))
            total += std::atol(line.c_str() + last + 1);
    }
    return total;
}

struct ring_sort : ::testing::Test {
    tarvik_test::test_directory dir;
    std::string tarvik = TVK_TARVIK, ringsim = TVK_RINGSIM;

    void SetUp() override
    {
        setenv("TARVIK_SPY_DIR", dir.path().c_str(), 1);
        setenv("SORTSLEEPTIME", "5", 1);
        write_run(dir / "run.dat", 20000);
        std::ofstream(dir / "prog.sort") << program();
        for (const char *sort : {"disc", "online"}) {
            ASSERT_EQ(run(tarvik + " build " + dir / "prog.sort" + " " + dir / sort + " > " + dir / "build.txt 2>&1"), 0)
                << read_file(dir / "build.txt");
            std::ofstream(dir / sort + "/.tarvik.cf") << "module adc 3 0 16 12 10\n";
        }
        // The ring must be there when the sort opens it.
        std::ofstream(dir / "empty.dat").flush();
        ASSERT_EQ(run(ringsim + " --rate 0 --passes 1 " + dir / "empty.dat > /dev/null 2>&1"), 0);
    }

    std::string spectra(const std::string &sort) { return listing(dir / sort); }
    std::string listing(const std::string &sort_dir)
    {
        std::string out = dir / "listing.txt";
        run(tarvik + " spectra " + sort_dir + " > " + out + " 2>/dev/null");
        return read_file(out);
    }

    // Starts the on-line sort in the background, in a process group of its own (tarvik runs the
    // sorter as its child); the group's id.
    pid_t start_online_sort()
    {
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            std::string cmd = tarvik + " sort " + dir / "online" + " --input xsys_online > " + dir / "sort.txt 2>&1";
            execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    }

    // Waits (at most 30 s) until the live spectra hold this many counts.
    long wait_for_counts(long want)
    {
        long have = 0;
        for (int i = 0; i < 300 && (have = total_counts(spectra("online"))) < want; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return have;
    }

    // Stops the sort and waits for it: its status, 0 or 1 for a sort that ended by itself and
    // saved its spectra (a stop is reported in the status), else -1 or 128 + a signal.
    int stop(pid_t pid)
    {
        run(tarvik + " stop " + dir / "online" + " --timeout 20 > /dev/null 2>&1");
        int status = 0;
        for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

constexpr int stopped = 1;

TEST_F(ring_sort, a_sort_following_the_writer_equals_the_disc_sort)
{
    ASSERT_EQ(run(tarvik + " sort " + dir / "disc" + " --input xsys_disc " + dir / "run.dat > " + dir / "disc.txt 2>&1"), 0)
        << read_file(dir / "disc.txt");
    std::string from_disc = spectra("disc");
    long total = total_counts(from_disc);
    ASSERT_GT(total, 20000);

    pid_t sort = start_online_sort();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(run(ringsim + " --wait --rate 5 --slot 4096 " + dir / "run.dat > " + dir / "sim.txt 2>&1"), 0)
        << read_file(dir / "sim.txt");
    EXPECT_EQ(wait_for_counts(total), total) << read_file(dir / "sort.txt");
    EXPECT_EQ(stop(sort), stopped) << read_file(dir / "sort.txt");
    EXPECT_EQ(spectra("online"), from_disc);
    EXPECT_EQ(read_file(dir / "sort.txt").find("skipped: the writer"), std::string::npos);
}

TEST_F(ring_sort, a_writer_that_overtakes_the_sort_costs_only_the_blocks_reported)
{
    pid_t sort = start_online_sort();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(-sort, SIGSTOP);
    EXPECT_EQ(run(ringsim + " --rate 0 --slot 4096 " + dir / "run.dat > " + dir / "sim.txt 2>&1"), 0);
    kill(-sort, SIGCONT);
    std::string sim = read_file(dir / "sim.txt");
    unsigned long blocks = std::strtoul(sim.c_str() + sim.find(':') + 1, nullptr, 10);
    ASSERT_GT(blocks, 64u) << sim;
    // The newest 63 blocks are sorted: at least one count each.
    EXPECT_GE(wait_for_counts(63), 63);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(stop(sort), stopped);
    std::string said = read_file(dir / "sort.txt");
    std::string want = "Euroball stream 1: " + std::to_string(blocks - 63) + " blocks skipped";
    EXPECT_NE(said.find(want), std::string::npos) << said;
}

} // namespace
