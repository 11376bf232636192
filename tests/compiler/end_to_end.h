// A sort directory for end-to-end tests: a program built with the tarvik command, a data file of
// known events sorted with it, and the channels that "tarvik spectra" lists read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sort_events.h"
#include "test_directory.h"

namespace end_to_end {

// Coordinates (x; x y; x y z) to count.
using channels = std::map<std::vector<int>, long>;

inline int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The lines of numbers only in a listing of "tarvik spectra DIR NAME".
inline channels listed(const std::string &file)
{
    channels c;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<long> numbers;
        bool numeric = true;
        for (std::string word; words >> word;) {
            char *end;
            numbers.push_back(std::strtol(word.c_str(), &end, 10));
            numeric = numeric && *end == '\0';
        }
        if (numeric && numbers.size() >= 2)
            c[std::vector<int>(numbers.begin(), numbers.end() - 1)] = numbers.back();
    }
    return c;
}

// What a listing shows of counts that went up and down: the channels that are not zero, 8- and
// 16-bit ones as counts from 0 (wrapped as the sort's channel did), 32-bit ones signed.
inline channels as_listed(channels c, int bytes_per_channel)
{
    for (auto &[coordinates, count] : c)
        if (bytes_per_channel < 4)
            count &= (1L << (8 * bytes_per_channel)) - 1;
    std::erase_if(c, [](const auto &entry) { return entry.second == 0; });
    return c;
}

class sort_directory {
public:
    explicit sort_directory(const std::string &name) : dir(scratch / name)
    {
        EXPECT_EQ(run("mkdir -p " + dir), 0);
    }

    // The status of "tarvik build" (with options after the directory, such as --user FILE); what
    // it printed is in build.txt.
    int build(const std::string &program, const std::string &options = "")
    {
        std::ofstream(dir + "/program.sort") << program;
        return run(tarvik() + " build " + dir + "/program.sort " + dir + "/sort " + options + " > " + dir +
                   "/build.txt 2>&1");
    }

    std::string build_output() const
    {
        std::ifstream in(dir + "/build.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The status of "tarvik sort" over a file of the events; the command's text goes before
    // it (such as "timeout 60") and the options after "sort". Standard input is /dev/null, so
    // that a PAUSE never waits when the tests run on a terminal.
    int sort(const std::vector<datagen::sort_event> &events, const std::string &options = "",
             const std::string &command = "")
    {
        std::vector<datagen::words> words;
        for (const datagen::sort_event &e : events)
            words.push_back(datagen::eurogam_event_words(e));
        datagen::write_file(dir + "/data.eg", datagen::eurogam_event_blocks(words));
        return run(command + " " + tarvik() + " sort " + options + " " + dir + "/sort " + dir + "/data.eg > " + dir +
                   "/sort.txt 2>&1 < /dev/null");
    }

    std::string sort_output() const
    {
        std::ifstream in(dir + "/sort.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    channels spectrum(const std::string &name) const
    {
        std::string file = dir + "/" + name + ".txt";
        EXPECT_EQ(run(tarvik() + " spectra " + dir + "/sort " + name + " > " + file), 0) << name;
        return listed(file);
    }

private:
    tarvik_test::test_directory scratch;   // before dir, which lies in it

public:
    const std::string dir;

private:
    static std::string tarvik() { return TVK_TARVIK; }
};

} // namespace end_to_end
