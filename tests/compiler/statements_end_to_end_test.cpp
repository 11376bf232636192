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

namespace {

// The gates of the IF and LOOPIF tables, and what each gives for a value: the number of the
// first window, polygon or mask that holds it, from 1; of the first ellipse, from 0; 0 for none.
const char gate_declarations[] = R"(GATEMAP 1D G1 [10:49]
(12 20) (18 30) (40 45)
GATEMAP 1D G1B [0:29]
(5 9)
GATEMAP MASK MK
5 12
GATEMAP 2D G2 [5:40, 3:30]
(10 5 30 5 30 20 10 20)
(5 3 25 3 5 23)
GATEMAP 2D G2B [0:20, 0:20]
(0 0 10 0 10 10 0 10)
GATES ELLIPSE2D EL
(10 10 3 2)
(30 20 8 5)
(20 40 6 6)
ARRAYLIST AL1 G1 G1B
ARRAYLIST AL2 G2 G2B
GATEARRAY GA
0 (10 20)
1 (0 40)
2 (30 30)
3 (5 60)
)";

struct window {
    int lo, hi;
};
const window gate_array[] = {{10, 20}, {0, 40}, {30, 30}, {5, 60}};

int first_window(int x, int low, int high, const std::vector<window> &windows)
{
    if (x < low || x > high)
        return 0;
    for (size_t i = 0; i < windows.size(); i++)
        if (x >= windows[i].lo && x <= windows[i].hi)
            return static_cast<int>(i) + 1;
    return 0;
}
int g1(int x) { return first_window(x, 10, 49, {{12, 20}, {18, 30}, {40, 45}}); }
int g1b(int x) { return first_window(x, 0, 29, {{5, 9}}); }

// The rectangle 10-30 by 5-20, then the triangle (5, 3) (25, 3) (5, 23); a point on an edge is inside.
int g2(int x, int y)
{
    if (x < 5 || x > 40 || y < 3 || y > 30)
        return 0;
    if (x >= 10 && x <= 30 && y >= 5 && y <= 20)
        return 1;
    return x >= 5 && y >= 3 && (x - 5) + (y - 3) <= 20 ? 2 : 0;
}
int g2b(int x, int y) { return x >= 0 && x <= 10 && y >= 0 && y <= 10 ? 1 : 0; }

int mask_gate(int v)
{
    for (int i : {0, 1})
        if ((v & (i ? 12 : 5)) == (i ? 12 : 5))
            return i + 1;
    return 0;
}

// The search computes in single precision, so the test does too.
int ellipse_gate(int x, int y)
{
    const int e[][4] = {{10, 10, 3, 2}, {30, 20, 8, 5}, {20, 40, 6, 6}};
    for (int i = 0; i < 3; i++) {
        int xdiff = (x - e[i][0]) * (x - e[i][0]), ydiff = (y - e[i][1]) * (y - e[i][1]);
        float xpart = static_cast<float>(xdiff) / static_cast<float>(e[i][2] * e[i][2]);
        float ypart = static_cast<float>(ydiff) / static_cast<float>(e[i][3] * e[i][3]);
        if (xpart + ypart < 1.0f)
            return i;
    }
    return 0;
}

bool passes(int v, window w) { return v >= w.lo && v <= w.hi; }

// A GATE of 0 counts nothing: the test did not hold.
void count_gate(int gate, const count_fn &count)
{
    if (gate)
        count(gate);
}

const test_event::ge *group(const test_event &e, int number)
{
    for (const test_event::ge &g : e.groups)
        if (g.number == number)
            return &g;
    return nullptr;
}

using E = const test_event &;
using F = const count_fn &;

TEST(StatementsEndToEnd, IfWithEveryKindOfTest)
{
    const std::vector<statement> table = {
        {"IF A GT 20\n  INC @(A)\nELSE\n  INC @(B)", [](E e, F n) { n(e.a > 20 ? e.a : e.b); }},
        {"IF (A + 1) EQ B\n  INC @(A)", [](E e, F n) { if (e.a + 1 == e.b) n(e.a); }},
        {"IF A NE (B * 2)\n  INC @(B)", [](E e, F n) { if (e.a != e.b * 2) n(e.b); }},
        {"IF A GE B\n  INC @(A)", [](E e, F n) { if (e.a >= e.b) n(e.a); }},
        {"IF A LE 30\n  INC @(B)", [](E e, F n) { if (e.a <= 30) n(e.b); }},
        {"IF (A - 10) LT (B / 2)\n  INC @(C)", [](E e, F n) { if (e.a - 10 < e.b / 2) n(e.c); }},
        {"IF A PASSES (B, B + 10)\n  INC @(A)", [](E e, F n) { if (passes(e.a, {e.b, e.b + 10})) n(e.a); }},
        {"IF A FAILS (10, 40)\n  INC @(A)", [](E e, F n) { if (!passes(e.a, {10, 40})) n(e.a); }},
        {"IF A PASSES GA(B MOD 4)\n  INC @(A)", [](E e, F n) { if (passes(e.a, gate_array[e.b % 4])) n(e.a); }},
        {"IF A FAILS GA(B MOD 4)\n  INC @(B)", [](E e, F n) { if (!passes(e.a, gate_array[e.b % 4])) n(e.b); }},
        {"IF A MASKEDBY 5\n  INC @(A)", [](E e, F n) { if ((e.a & 5) == 5) n(e.a); }},
        {"IF (A + B) MASKEDBY 6\n  INC @(C)", [](E e, F n) { if (((e.a + e.b) & 6) == 6) n(e.c); }},
        {"IF A MASKEDBY MK\n  INC @(GATE)", [](E e, F n) { count_gate(mask_gate(e.a), n); }},
        {"IF A GATEDBY G1\n  INC @(GATE)", [](E e, F n) { count_gate(g1(e.a), n); }},
        {"IF (A - B) GATEDBY G1\n  INC @(GATE)", [](E e, F n) { count_gate(g1(e.a - e.b), n); }},
        {"IF A B GATEDBY G2\n  INC @(GATE)", [](E e, F n) { count_gate(g2(e.a, e.b), n); }},
        {"IF (A / 2) B GATEDBY G2\n  INC @(GATE)", [](E e, F n) { count_gate(g2(e.a / 2, e.b), n); }},
        {"IF A B GATEDBY EL\n  INC @(GATE)", [](E e, F n) { count_gate(ellipse_gate(e.a, e.b), n); }},
        {"IF A GATEDBY AL1[B MOD 3]\n  INC @(GATE)",
         [](E e, F n) {
             if (e.b % 3 < 2)
                 count_gate(e.b % 3 ? g1b(e.a) : g1(e.a), n);
         }},
        {"IF A B GATEDBY AL2[C MOD 3]\n  INC @(GATE)",
         [](E e, F n) {
             if (e.c % 3 < 2)
                 count_gate(e.c % 3 ? g2b(e.a, e.b) : g2(e.a, e.b), n);
         }},
        {"Y = GE[1].E\nIF Y VALID\n  INC @(Y)\nELSE\n  INC @(1000)",
         [](E e, F n) { n(group(e, 1) ? group(e, 1)->e : 1000); }},
        {"Y = GE[2].E\nIF Y INVALID\n  INC @(A)", [](E e, F n) { if (!group(e, 2)) n(e.a); }},
    };
    expect_table("statements_if", std::string("WORD Y\n") + gate_declarations, "", table, 32);
}

// Each element of the group list L (the event's GE groups, in event order) or of the word list W
// (A, B, C) that passes the test runs the body once.
const char list_commands[] = "CREATELIST L FROM GE\nCREATELIST W FROM A B C\n";

std::vector<int> words_of(const test_event &e) { return {e.a, e.b, e.c}; }

TEST(StatementsEndToEnd, LoopifWithEveryKindOfTest)
{
    using G = const test_event::ge &;
    auto each = [](E e, const std::function<void(G)> &f) {
        for (G g : e.groups)
            f(g);
    };
    const std::vector<statement> table = {
        {"LOOPIF $G = L VALID\n  INC @($G.E)", [each](E e, F n) { each(e, [&](G g) { n(g.e); }); }},
        {"LOOPIF $G = L.E GT A\n  INC @($G.T)", [each](E e, F n) { each(e, [&](G g) { if (g.e > e.a) n(g.t); }); }},
        {"LOOPIF L.E PASSES (A, A + 20)\n  INC @(A)",
         [each](E e, F n) { each(e, [&](G g) { if (passes(g.e, {e.a, e.a + 20})) n(e.a); }); }},
        {"LOOPIF $G = L.T FAILS (10, 40)\n  INC @($G.E)",
         [each](E e, F n) { each(e, [&](G g) { if (!passes(g.t, {10, 40})) n(g.e); }); }},
        {"LOOPIF $G = L.E PASSES GA(C MOD 4)\n  INC @($G.T)",
         [each](E e, F n) { each(e, [&](G g) { if (passes(g.e, gate_array[e.c % 4])) n(g.t); }); }},
        {"LOOPIF $G = L.E FAILS GA(B MOD 4)\n  INC @($G.E)",
         [each](E e, F n) { each(e, [&](G g) { if (!passes(g.e, gate_array[e.b % 4])) n(g.e); }); }},
        {"LOOPIF $G = L.T MASKEDBY 3\n  INC @($G.T)",
         [each](E e, F n) { each(e, [&](G g) { if ((g.t & 3) == 3) n(g.t); }); }},
        {"LOOPIF $G = L.E MASKEDBY MK\n  INC @(GATE)",
         [each](E e, F n) { each(e, [&](G g) { count_gate(mask_gate(g.e), n); }); }},
        {"LOOPIF $G = L.E GATEDBY G1\n  INC @(GATE)",
         [each](E e, F n) { each(e, [&](G g) { count_gate(g1(g.e), n); }); }},
        {"LOOPIF $G = L.E A GATEDBY G2\n  INC @(GATE)",
         [each](E e, F n) { each(e, [&](G g) { count_gate(g2(g.e, e.a), n); }); }},
        {"LOOPIF (A / 2) L.T GATEDBY G2\n  INC @(GATE)",
         [each](E e, F n) { each(e, [&](G g) { count_gate(g2(e.a / 2, g.t), n); }); }},
        {"LOOPIF L.E W GATEDBY G2\n  INC @(GATE)",
         [each](E e, F n) {
             each(e, [&](G g) {
                 for (int w : words_of(e))
                     count_gate(g2(g.e, w), n);
             });
         }},
        {"LOOPIF $G = L.E A GATEDBY EL\n  INC @(GATE)",
         [each](E e, F n) { each(e, [&](G g) { count_gate(ellipse_gate(g.e, e.a), n); }); }},
        {"LOOPIF W GT 30\n  INC @(WORDX)",
         [](E e, F n) {
             for (int w : words_of(e))
                 if (w > 30)
                     n(w);
         }},
        {"LOOPIF W MASKEDBY MK\n  INC @(GATE)",
         [](E e, F n) {
             for (int w : words_of(e))
                 count_gate(mask_gate(w), n);
         }},
        {"LOOPIF W FAILS GA(B MOD 4)\n  INC @(WORDX)",
         [](E e, F n) {
             for (int w : words_of(e))
                 if (!passes(w, gate_array[e.b % 4]))
                     n(w);
         }},
        {"LOOPIF $G = L.E LT 5\n  INC @($G.T)\nLOOPFAIL\n  INC @(1000)",
         [each](E e, F n) {
             bool any = false;
             each(e, [&](G g) {
                 if (g.e < 5) {
                     n(g.t);
                     any = true;
                 }
             });
             if (!any)
                 n(1000);
         }},
        // the new list holds every other element of L, in order
        {"LOOPIF $G = L.E LT A NEWLISTX = LX\n  INC @(LX.T)",
         [each](E e, F n) {
             each(e, [&](G g) {
                 if (g.e < e.a)
                     for (G other : e.groups)
                         if (&other != &g)
                             n(other.t);
             });
         }},
    };
    expect_table("statements_loopif", gate_declarations, list_commands, table, 33);
}

} // namespace

namespace {

// An expression as a channel, and its value computed as C computes it: integer operands, real
// functions in double precision, the result truncated to an integer channel.
struct channel_expression {
    const char *text;
    std::function<double(int a, int b, int c)> value;
};

TEST(StatementsEndToEnd, ExpressionsWithEveryOperatorAndFunction)
{
    const std::vector<channel_expression> expressions = {
        {"A + B * 2", [](int a, int b, int) { return a + b * 2; }},
        {"(A - B) * 3 + 500", [](int a, int b, int) { return (a - b) * 3 + 500; }},
        {"A MOD 7 + B / 3", [](int a, int b, int) { return a % 7 + b / 3; }},
        {"(A < 2) + 1", [](int a, int, int) { return (a << 2) + 1; }},
        {"B > 1", [](int, int b, int) { return b >> 1; }},
        {"A & 12", [](int a, int, int) { return a & 12; }},
        {"A IOR B", [](int a, int b, int) { return a | b; }},
        {"A XOR B", [](int a, int b, int) { return a ^ b; }},
        {"-A + 500", [](int a, int, int) { return -a + 500; }},
        {"A - -B", [](int a, int b, int) { return a - -b; }},
        {"(C : B) > 14", [](int, int b, int c) { return (c << 16 | b) >> 14; }},
        {"SQRT(A) * 10", [](int a, int, int) { return std::sqrt(a) * 10; }},
        {"EXP(A MOD 64 / 16.0)", [](int a, int, int) { return std::exp(a % 64 / 16.0); }},
        {"LOG(A + 1) * 100", [](int a, int, int) { return std::log(a + 1) * 100; }},
        {"LOG10(A + 1) * 100", [](int a, int, int) { return std::log10(a + 1) * 100; }},
        {"SIN(A) * 100 + 200", [](int a, int, int) { return std::sin(a) * 100 + 200; }},
        {"COS(A) * 100 + 200", [](int a, int, int) { return std::cos(a) * 100 + 200; }},
        {"TAN(A / 400.0) * 100", [](int a, int, int) { return std::tan(a / 400.0) * 100; }},
        {"ASIN(A / 400.0) * 100", [](int a, int, int) { return std::asin(a / 400.0) * 100; }},
        {"ACOS(A / 400.0) * 100", [](int a, int, int) { return std::acos(a / 400.0) * 100; }},
        {"ATAN(A) * 100", [](int a, int, int) { return std::atan(a) * 100; }},
        {"POW(A, 2) / 16", [](int a, int, int) { return std::pow(a, 2) / 16; }},
        {"ABS(B - A)", [](int a, int b, int) { return std::abs(b - a); }},
        {"NBIT(A) * 10 + NBIT(B)",
         [](int a, int b, int) { return __builtin_popcount(unsigned(a)) * 10 + __builtin_popcount(unsigned(b)); }},
    };
    std::vector<statement> table;
    for (const channel_expression &x : expressions)
        table.push_back({std::string("INC @(") + x.text + ")", [x](E e, F n) {
                             n(static_cast<int>(x.value(e.a, e.b, e.c)));
                         }});
    // a FLOAT sortword keeps single precision
    table.push_back({"F = SQRT(A)\nINC @(F * 10)", [](E e, F n) {
                         n(static_cast<int>(static_cast<float>(std::sqrt(e.a)) * 10.0f));
                     }});
    expect_table("statements_expressions", "FLOAT F\n", "", table, 34);
}

} // namespace
