// The statement families whose meaning lies in the generated C, built and run with the tarvik
// command: value arrays read and written with every mix of name and number indices, IF and
// LOOPIF with each kind of test, and expressions with each operator and function. Each family
// is a table of statements, each counting into a spectrum of its own, and every channel must
// hold what the test counts itself from the same events.
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace {

using end_to_end::channels;
using end_to_end::sort_directory;

constexpr int spectrum_channels = 1024;

// Three single parameters, always present, and groups GE 1 to 8 (E, T), each present six times
// in ten, in a shuffled order. Values are mostly small, so that they land inside the spectra and
// the gates, and now and then large.
struct test_event {
    int a, b, c;
    struct ge {
        int number, e, t;
    };
    std::vector<ge> groups;

    datagen::sort_event raw() const
    {
        datagen::sort_event e;
        e.singles = {{4000, static_cast<uint16_t>(a)}, {4001, static_cast<uint16_t>(b)},
                     {4002, static_cast<uint16_t>(c)}};
        for (const ge &g : groups)
            e.groups.push_back({g.number, {static_cast<uint16_t>(g.e), static_cast<uint16_t>(g.t)}});
        return e;
    }
};

std::vector<test_event> make_events(int n, uint32_t seed)
{
    std::mt19937 r(seed);
    auto value = [&r] { return static_cast<int>(r() % 10 == 0 ? r() % 400 : r() % 64); };
    std::vector<test_event> events(static_cast<size_t>(n));
    for (test_event &ev : events) {
        ev.a = value();
        ev.b = value();
        ev.c = value();
        for (int number = 1; number <= 8; number++)
            if (r() % 10 < 6)
                ev.groups.push_back({number, value(), value()});
        std::shuffle(ev.groups.begin(), ev.groups.end(), r);
    }
    return events;
}

const char formats[] = "*FORMATS\nA 4000\nB 4001\nC 4002\nGE [1:8] (E, T)\n";

// A statement of a family: its text, with @ standing for the name of its own spectrum, and what
// it counts in an event.
using count_fn = std::function<void(int channel)>;
struct statement {
    std::string text;
    std::function<void(const test_event &, const count_fn &)> counts;
};

std::string spectrum_name(size_t row) { return "H" + std::to_string(row + 1); }

std::string with_spectrum(std::string text, const std::string &name)
{
    for (size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, name);
    return text;
}

// The program of a table: the declarations, a spectrum per statement, the statements in order.
std::string program_of(const std::string &data, const std::string &commands_before,
                       const std::vector<statement> &table)
{
    std::string p = formats + std::string("*DATA\n") + data + "*SPECTRA\n";
    for (size_t i = 0; i < table.size(); i++)
        p += spectrum_name(i) + " " + std::to_string(spectrum_channels) + "\n";
    p += "*COMMANDS\n" + commands_before;
    for (size_t i = 0; i < table.size(); i++)
        p += with_spectrum(table[i].text, spectrum_name(i)) + "\n";
    return p + "*FINISH\n";
}

// Builds and sorts the table's program, and compares every statement's spectrum with its counts.
void expect_table(const std::string &dir, const std::string &data, const std::string &commands_before,
                  const std::vector<statement> &table, uint32_t seed)
{
    sort_directory d(dir);
    ASSERT_EQ(d.build(program_of(data, commands_before, table)), 0) << d.build_output();
    std::vector<test_event> events = make_events(3000, seed);
    std::vector<datagen::sort_event> raw;
    for (const test_event &e : events)
        raw.push_back(e.raw());
    ASSERT_EQ(d.sort(raw), 0) << "see " << d.dir << "/sort.txt";
    for (size_t i = 0; i < table.size(); i++) {
        channels expected;
        for (const test_event &e : events)
            table[i].counts(e, [&expected](int channel) {
                if (channel >= 0 && channel < spectrum_channels)
                    expected[{channel}]++;
            });
        // a statement that never counts shows nothing, whatever the generated code does
        EXPECT_FALSE(expected.empty()) << table[i].text;
        EXPECT_EQ(d.spectrum(spectrum_name(i)), expected) << table[i].text;
    }
}

} // namespace

namespace {

// Value arrays whose elements tell their indices apart, over axes of different lengths that start
// above 0, indexed by words that run past both ends of each axis: 1-D V1 [2:9]; 2-D V2 [1:3, 2:5];
// 3-D V3 [1:3, 2:5, 3:4]. W2 and W3, of the shapes of V2 and V3, are written by the sort. A lookup is not a
// channel of INC, so each goes through the word Y.
struct axis {
    int low, high;
    const char *word;   // the index word of the axis
    int number;         // an index inside the axis, as an integer index
};
const std::vector<axis> v1_axes = {{2, 9, "X", 5}};
const std::vector<axis> v3_axes = {{1, 3, "I", 2}, {2, 5, "J", 3}, {3, 4, "K", 4}};
const std::vector<axis> v2_axes = {v3_axes[0], v3_axes[1]};

int element_value(const std::vector<int> &at)
{
    static const int weight[] = {40, 8, 1};
    int v = 20;
    for (size_t i = 0; i < at.size(); i++)
        v += weight[i] * at[i];
    return v;
}

// The declaration with its values in source order, the last index running fastest.
std::string value_array(const std::string &name, const std::vector<axis> &axes)
{
    std::string ranges, values;
    for (const axis &a : axes)
        ranges += (ranges.empty() ? "" : ", ") + std::to_string(a.low) + ":" + std::to_string(a.high);
    std::vector<int> at;
    std::function<void(size_t)> each = [&](size_t i) {
        if (i == axes.size()) {
            values += " " + std::to_string(element_value(at));
            return;
        }
        for (int x = axes[i].low; x <= axes[i].high; x++) {
            at.push_back(x);
            each(i + 1);
            at.pop_back();
        }
    };
    each(0);
    return "VALUEARRAY " + name + " [" + ranges + "]\n" + values + "\n";
}

// The index words: each runs one below its axis to one above.
std::map<std::string, int> index_words(const test_event &e)
{
    return {{"X", e.a % 10 + 1}, {"I", e.a % 5}, {"J", e.b % 6 + 1}, {"K", e.c % 4 + 2}};
}
const char index_word_commands[] = "X = A MOD 10 + 1\nI = A MOD 5\nJ = B MOD 6 + 1\nK = C MOD 4 + 2\n";

// Each mix of word and integer indices of an array: its reference and the element it reads in
// an event, none when a word lies outside its axis.
struct lookup {
    std::string text;
    std::vector<bool> by_word;
};

std::vector<lookup> every_mix(const std::string &name, const std::vector<axis> &axes)
{
    std::vector<lookup> mixes;
    for (unsigned mask = 0; mask < 1u << axes.size(); mask++) {
        lookup l{name + "(", {}};
        for (size_t i = 0; i < axes.size(); i++) {
            bool word = mask >> i & 1;
            l.text += (i ? ", " : "") + (word ? std::string(axes[i].word) : std::to_string(axes[i].number));
            l.by_word.push_back(word);
        }
        l.text += ")";
        mixes.push_back(l);
    }
    return mixes;
}

std::optional<std::vector<int>> element_of(const lookup &l, const std::vector<axis> &axes, const test_event &e)
{
    std::map<std::string, int> words = index_words(e);
    std::vector<int> at;
    for (size_t i = 0; i < axes.size(); i++) {
        int x = l.by_word[i] ? words[axes[i].word] : axes[i].number;
        if (x < axes[i].low || x > axes[i].high)
            return std::nullopt;
        at.push_back(x);
    }
    return at;
}

TEST(StatementsEndToEnd, ValueArraysReadAndWrittenWithWordAndIntegerIndices)
{
    std::vector<statement> table;
    for (const auto &[name, axes] : std::vector<std::pair<std::string, std::vector<axis>>>{
             {"V1", v1_axes}, {"V2", v2_axes}, {"V3", v3_axes}})
        for (const lookup &l : every_mix(name, axes))
            table.push_back({"Y = " + l.text + "\nINC @(Y)", [l, axes](const test_event &e, const count_fn &count) {
                                 if (auto at = element_of(l, axes, e))
                                     count(element_value(*at));
                             }});
    // Writes through word indices, read back through another mix: a cell written and read
    // at different places would not count what the test counts.
    auto w3 = std::make_shared<std::map<std::vector<int>, int>>();
    lookup w3_all = every_mix("W3", v3_axes).back(), w3_read = every_mix("W3", v3_axes)[2];
    table.push_back({"W3(I, J, K) = W3(I, J, K) + 1\nY = W3(2, J, 4)\nINC @(Y)",
                     [w3, w3_all, w3_read](const test_event &e, const count_fn &count) {
                         if (auto at = element_of(w3_all, v3_axes, e))
                             w3->try_emplace(*at, element_value(*at)).first->second++;
                         if (auto at = element_of(w3_read, v3_axes, e))
                             count(w3->try_emplace(*at, element_value(*at)).first->second);
                     }});
    auto w2 = std::make_shared<std::map<std::vector<int>, int>>();
    lookup w2_all = every_mix("W2", v2_axes).back(), w2_read = every_mix("W2", v2_axes)[1];
    table.push_back({"W2(I, J) = C\nY = W2(I, 3)\nINC @(Y)", [w2, w2_all, w2_read](const test_event &e,
                                                                             const count_fn &count) {
                         if (auto at = element_of(w2_all, v2_axes, e))
                             (*w2)[*at] = e.c;
                         if (auto at = element_of(w2_read, v2_axes, e))
                             count(w2->try_emplace(*at, element_value(*at)).first->second);
                     }});
    std::string data = "WORD X, I, J, K, Y\n" + value_array("V1", v1_axes) + value_array("V2", v2_axes) +
                       value_array("V3", v3_axes) + value_array("W2", v2_axes) + value_array("W3", v3_axes);
    expect_table("statements_value_arrays", data, index_word_commands, table, 31);
}

} // namespace
