// GAIN built and run with the tarvik command: a gain word, gain arrays indexed by an expression
// and per group, array list members, a FACTOR, a word list, an item-pointer list and group lists,
// each row counting into a spectrum of its own, checked channel by channel against the test's
// own calibration.
//
// A calibration spreads a value x over its channel: f = x + r - 0.5 with r in [0, 1). What is
// exact: a slope of 0 (the channel is (int) a, whatever r), and a slope of 1 with a = k + 0.5,
// whose result x + k + r truncates to x + k. The one exception is a float sum x + r that rounds
// up to x + 1, which needs r within 2^-19 of 1 for the values below 64 used here; a row of slope
// 2 lands on 2x or 2x + 1 at random and is compared by pairs of channels.
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace {

using end_to_end::channels;
using end_to_end::sort_directory;

constexpr int spectrum_channels = 1024;

// Single parameters A and B, always present; groups GE 1 to 8 (E, T), each present six times in
// ten. Values are below 41, zero now and then, which a list's GAIN leaves alone.
struct test_event {
    int a, b;
    struct ge {
        int number, e, t;
    };
    std::vector<ge> groups;

    const ge *group(int number) const
    {
        for (const ge &g : groups)
            if (g.number == number)
                return &g;
        return nullptr;
    }

    datagen::sort_event raw() const
    {
        datagen::sort_event e;
        e.singles = {{4000, static_cast<uint16_t>(a)}, {4001, static_cast<uint16_t>(b)}};
        for (const ge &g : groups)
            e.groups.push_back({g.number, {static_cast<uint16_t>(g.e), static_cast<uint16_t>(g.t)}});
        return e;
    }
};

std::vector<test_event> make_events(int n, uint32_t seed)
{
    std::mt19937 r(seed);
    auto value = [&r] { return static_cast<int>(r() % 41); };
    std::vector<test_event> events(static_cast<size_t>(n));
    for (test_event &ev : events) {
        ev.a = value();
        ev.b = value();
        for (int number = 1; number <= 8; number++)
            if (r() % 10 < 6)
                ev.groups.push_back({number, value(), value()});
    }
    return events;
}

// CAL: x + 3. DOUBLE: 2x + 2r. GA: x + 2g for group g. GK and GM, of slope 0: 10g and 100 + 10g
// for group g, listed in GL.
std::string declarations()
{
    std::string d = "*FORMATS\nA 4000\nB 4001\nGE [1:8] (E, T)\n*DATA\n";
    d += "GAINWORD CAL 3.5 1.0 0.0\nGAINWORD DOUBLE 1.0 2.0 0.0\n";
    std::string ga = "GAINARRAY GA\n", gk = "GAINARRAY GK\n", gm = "GAINARRAY GM\n";
    for (int g = 1; g <= 8; g++) {
        std::string n = std::to_string(g);
        ga += n + " (" + std::to_string(2 * g) + ".5 1.0 0.0)\n";
        gk += n + " (" + std::to_string(10 * g) + ".25 0.0 0.0)\n";
        gm += n + " (" + std::to_string(100 + 10 * g) + ".25 0.0 0.0)\n";
    }
    return d + ga + gk + gm + "ARRAYLIST GL GK GM\n";
}

using count_fn = std::function<void(int channel)>;
struct row {
    std::string text;   // @ stands for the row's spectrum
    std::function<void(const test_event &, const count_fn &)> counts;
    int bin = 1;        // channels compared together
};

std::string spectrum_name(size_t i) { return "H" + std::to_string(i + 1); }

std::string with_spectrum(std::string text, const std::string &name)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, name);
    return text;
}

channels binned(const channels &c, int bin)
{
    channels out;
    for (const auto &[coordinates, count] : c)
        out[{coordinates[0] / bin}] += count;
    return out;
}

// Each group's E after the row that calibrates L.E: x + 2g, and 0 left alone.
int calibrated_e(const test_event::ge &g)
{
    return g.e == 0 ? 0 : g.e + 2 * g.number;
}

// The rows run in order on the same event: the rows that calibrate event words come last, and
// the row of GE[3].E reads what the row of L.E made of it.
std::vector<row> rows()
{
    return {
        {"X1 = A\nGAIN X1 CAL\nINC @(X1)", [](const test_event &e, const count_fn &c) { c(e.a + 3); }},
        {"X2 = A\nGAIN X2 CAL FACTOR 0.5\nINC @(X2)",
         [](const test_event &e, const count_fn &c) { c((e.a + 3) / 2); }},
        {"X3 = A\nGAIN X3 GK INDEXED B MOD 8 + 1 FACTOR\n   2\nINC @(X3)",
         [](const test_event &e, const count_fn &c) { c(20 * (e.b % 8 + 1)); }},
        // an index past the gain array leaves the word as it was
        {"X4 = A\nGAIN X4 GK INDEXED B + 1024\nINC @(X4)", [](const test_event &e, const count_fn &c) { c(e.a); }},
        {"X5 = A\nGAIN X5 GL[1] INDEXED 3\nINC @(X5)", [](const test_event &, const count_fn &c) { c(130); }},
        // a member past the array list leaves the word as it was
        {"X6 = A\nGAIN X6 GL[B] INDEXED 3\nINC @(X6)",
         [](const test_event &e, const count_fn &c) { c(e.b == 0 ? 30 : e.b == 1 ? 130 : e.a); }},
        {"X7 = A\nY7 = B\nCREATELIST W FROM X7 Y7\nGAIN W CAL\nINC @(X7)\nINC @(Y7)",
         [](const test_event &e, const count_fn &c) {
             c(e.a == 0 ? 0 : e.a + 3);
             c(e.b == 0 ? 0 : e.b + 3);
         }},
        {"X8 = B\nGAIN X8 DOUBLE\nINC @(X8)", [](const test_event &e, const count_fn &c) { c(2 * e.b); }, 2},
        // an item-pointer list's elements take the gain word; the zeros stay as they are
        {"CREATELIST IT FROM GE.T\nGAIN IT CAL\nINC @($X = IT)",
         [](const test_event &e, const count_fn &c) {
             for (const auto &g : e.groups)
                 c(g.t == 0 ? 0 : g.t + 3);
         }},
        {"GAIN L.E GA\nINC @($G = L.E)",
         [](const test_event &e, const count_fn &c) {
             for (const auto &g : e.groups)
                 c(calibrated_e(g));
         }},
        {"GAIN L.T GL[0]\nINC @($H = L.T)",
         [](const test_event &e, const count_fn &c) {
             for (const auto &g : e.groups)
                 c(g.t == 0 ? 0 : 10 * g.number);
         }},
        {"GAIN GE[3].E CAL\nINC @(GE[3].E)",
         [](const test_event &e, const count_fn &c) {
             if (const test_event::ge *g = e.group(3))
                 c(calibrated_e(*g) + 3);
         }},
    };
}

TEST(GainEndToEnd, WordsAndListsCalibratedChannelByChannel)
{
    const std::vector<row> table = rows();
    std::string program = declarations() + "*SPECTRA\n";
    for (size_t i = 0; i < table.size(); i++)
        program += spectrum_name(i) + " " + std::to_string(spectrum_channels) + "\n";
    program += "*COMMANDS\nCREATELIST L FROM GE\n";
    for (size_t i = 0; i < table.size(); i++)
        program += with_spectrum(table[i].text, spectrum_name(i)) + "\n";
    program += "*FINISH\n";

    sort_directory d("gain_statements");
    // the word list's GAIN is warned about (C22) and built
    ASSERT_EQ(d.build(program), 4) << d.build_output();
    EXPECT_EQ(d.build_output().find("***error"), std::string::npos) << d.build_output();
    std::vector<test_event> events = make_events(2000, 41);
    std::vector<datagen::sort_event> raw;
    for (const test_event &e : events)
        raw.push_back(e.raw());
    ASSERT_EQ(d.sort(raw), 0) << "see " << d.dir << "/sort.txt";
    for (size_t i = 0; i < table.size(); i++) {
        channels expected;
        for (const test_event &e : events)
            table[i].counts(e, [&expected](int channel) { expected[{channel}]++; });
        EXPECT_EQ(binned(d.spectrum(spectrum_name(i)), table[i].bin), binned(expected, table[i].bin))
            << table[i].text;
    }
}

} // namespace
