// Runs of TAGS and simple-list events of known content, written to disc in each byte order the
// readers know, sorted by the tarvik command through the tags_disc and xsys_list_disc plug-ins:
// every channel of every spectrum and the sorter's event counts must be what this test counts.
#include <gtest/gtest.h>
#include <sys/wait.h>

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
using spectra = std::map<std::string, channels>;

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

// A sort directory built from a program with one 4096-channel spectrum per one-word group:
// spectrum PREFIX<g> counts item E of group g.
struct sort_run {
    tarvik_test::test_directory scratch;
    std::string dir = scratch.path();
    std::string tarvik = TVK_TARVIK;

    void build(const std::string &format, int first, int last)
    {
        std::string text = "*FORMATS\n" + format + " [" + std::to_string(first) + ":" + std::to_string(last) +
                           "] (E)\n*SPECTRA\n";
        std::string commands = "*COMMANDS\n";
        for (int g = first; g <= last; g++) {
            text += "S" + std::to_string(g) + " 4096\n";
            commands += "INC S" + std::to_string(g) + "(" + format + "[" + std::to_string(g) + "].E)\n";
        }
        std::ofstream(dir + "/groups.sort") << text + commands + "*FINISH\n";
        ASSERT_EQ(run(tarvik + " build " + dir + "/groups.sort " + dir + "/sort > " + dir + "/build.txt 2>&1"), 0)
            << read_file(dir + "/build.txt");
    }

    void sort(const std::string &plugin, const std::vector<datagen::bytes> &blocks, int events)
    {
        datagen::write_file(dir + "/run.dat", blocks);
        // -c: each run starts from empty spectra.
        int status = run(tarvik + " sort -c " + dir + "/sort --input " + plugin + " " + dir + "/run.dat > " + dir +
                         "/sort.txt 2>&1");
        std::string out = read_file(dir + "/sort.txt");
        EXPECT_EQ(status, 0) << out;
        std::string counts = "Good events " + std::to_string(events) + ", bad events 0, bad blocks 0\n";
        EXPECT_NE(out.find(counts), std::string::npos) << out;
    }

    void expect_spectra(const spectra &expected)
    {
        for (const auto &[name, want] : expected) {
            ASSERT_EQ(run(tarvik + " spectra " + dir + "/sort " + name + " > " + dir + "/sp.txt 2>&1"), 0) << name;
            EXPECT_EQ(listed(dir + "/sp.txt"), want) << name;
        }
    }
};

// One module channel: the group it feeds and its value.
struct hit {
    int group;
    uint16_t value;
};

struct tags_event {
    words readouts;
    std::vector<hit> hits;
};

constexpr int adc_vsn = 3, adc_base = 10;     // pattern type 0, 16 channels of 12 bits
constexpr int pair_vsn = 7, pair_base = 26;   // pattern type 4: two whole words

// Up to 8 distinct ADC channels, and now and then the two words of the type 4 module.
std::vector<tags_event> tags_events(int n)
{
    std::mt19937 rng(4317);
    std::vector<tags_event> events;
    for (int i = 0; i < n; i++) {
        tags_event e;
        words data;
        unsigned used = 0;
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0; k--) {
            int sa = static_cast<int>(rng() % 16);
            if (used & 1u << sa)
                continue;
            used |= 1u << sa;
            uint16_t value = static_cast<uint16_t>(rng() % 4096);
            data.push_back(static_cast<uint16_t>(sa << 12 | value));
            e.hits.push_back({adc_base + sa, value});
        }
        e.readouts = datagen::tags_module(adc_vsn, data);
        if (rng() % 3 == 0) {
            words pair{static_cast<uint16_t>(rng() % 4096), static_cast<uint16_t>(rng() % 4096)};
            words module = datagen::tags_module(pair_vsn, pair, 4);
            e.readouts.insert(e.readouts.end(), module.begin(), module.end());
            e.hits.push_back({pair_base, pair[0]});
            e.hits.push_back({pair_base + 1, pair[1]});
        }
        events.push_back(e);
    }
    return events;
}

// Events packed into 32768-byte blocks; each block's header states the data's order and length,
// and the data after that length is padding.
std::vector<datagen::bytes> tags_blocks(const std::vector<tags_event> &events, int16_t data_endian, bool swapped)
{
    std::vector<datagen::bytes> blocks;
    const size_t room = (32768 - 24) / 2;
    words data;
    for (const tags_event &e : events) {
        words one = datagen::tags_events({e.readouts});
        if (data.size() + one.size() > room) {
            blocks.push_back(datagen::eurogam_block(data, {32768, 1, data_endian, std::nullopt, swapped}));
            data.clear();
        }
        data.insert(data.end(), one.begin(), one.end());
    }
    blocks.push_back(datagen::eurogam_block(data, {32768, 1, data_endian, std::nullopt, swapped}));
    return blocks;
}

TEST(tags_list_sort, tags_runs_in_every_data_byte_order_through_tags_disc)
{
    sort_run r;
    r.build("ADC", adc_base, pair_base + 1);
    std::ofstream(r.dir + "/sort/.tarvik.cf") << "module adc 3 0 16 12 10\nmodule pair 7 4 2 16 26\n";
    std::vector<tags_event> events = tags_events(6000);
    spectra expected;
    for (int g = adc_base; g <= pair_base + 1; g++)
        expected["s" + std::to_string(g)];
    for (const tags_event &e : events)
        for (const hit &h : e.hits)
            expected["s" + std::to_string(h.group)][h.value]++;

    struct order {
        const char *what;
        int16_t data_endian;
        bool swapped;
    };
    for (const order &o : {order{"our order", 1, false}, order{"opposite order", 256, true},
                           order{"unstated order, a short length: swapped", 0, true}}) {
        SCOPED_TRACE(o.what);
        std::vector<datagen::bytes> blocks = tags_blocks(events, o.data_endian, o.swapped);
        ASSERT_GT(blocks.size(), 2u);
        r.sort("tags_disc", blocks, static_cast<int>(events.size()));
        r.expect_spectra(expected);
    }
}

TEST(tags_list_sort, simple_list_run_through_xsys_list_disc)
{
    sort_run r;
    r.build("P", 1, 8);
    std::mt19937 rng(4380);
    std::vector<words> raw;
    spectra expected;
    for (int g = 1; g <= 8; g++)
        expected["s" + std::to_string(g)];
    const int n = 4000;
    for (int i = 0; i < n; i++) {
        words data;
        for (int k = 1 + static_cast<int>(rng() % 8); k > 0; k--) {
            data.push_back(static_cast<uint16_t>(rng() % 4096));
            expected["s" + std::to_string(data.size())][data.back()]++;
        }
        raw.push_back(datagen::xsys_event(data));
    }
    // Xsys records lie on disc in big-endian words, with comment blocks among them.
    std::vector<words> blocks = datagen::xsys_data_blocks(raw);
    blocks.insert(blocks.begin(), datagen::xsys_comment_block("list run", 0x80FE));
    blocks.insert(blocks.begin() + 5, datagen::xsys_comment_block("", 0x0000));
    std::vector<datagen::bytes> disc;
    for (const words &b : blocks)
        disc.push_back(datagen::big_endian(b));
    r.sort("xsys_list_disc", disc, n);
    r.expect_spectra(expected);
}

} // namespace
