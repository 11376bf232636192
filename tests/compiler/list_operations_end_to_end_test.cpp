// The list operations, built and run with the tarvik command: lists made from groups, group
// ranges, items and words, copied, extracted from in order and sorted, looped over in pairs and
// triples, filtered record by record, reordered and cut down by INVALIDATE. Each statement counts
// into a spectrum of its own, and the test follows the same events through its own model of the
// statements to know what every channel must hold.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "end_to_end.h"

namespace {

using end_to_end::channels;
using end_to_end::sort_directory;

constexpr int spectrum_channels = 1024;

// Groups of the events: GA 1 to 8 (E, T); XG 300 to 302 (P, Q), whose header is two words;
// R 10 and 11, a fixed word and three records of a key and a value; RX 400 and 401, the same
// with two records and a two-word header.
struct group {
    int number;
    std::vector<int> words;
};

struct test_event {
    int a, b, c;
    std::vector<group> groups;   // in the order of the event

    datagen::sort_event raw() const
    {
        datagen::sort_event e;
        e.singles = {{4000, static_cast<uint16_t>(a)}, {4001, static_cast<uint16_t>(b)},
                     {4002, static_cast<uint16_t>(c)}};
        for (const group &g : groups) {
            datagen::words w;
            for (int v : g.words)
                w.push_back(static_cast<uint16_t>(v));
            e.groups.push_back({g.number, w});
        }
        return e;
    }
};

std::vector<test_event> make_events(int n, uint32_t seed)
{
    std::mt19937 r(seed);
    auto value = [&r] { return static_cast<int>(r() % 10 == 0 ? r() % 400 : r() % 64); };
    auto words = [&](int count) {
        std::vector<int> w;
        for (int i = 0; i < count; i++)
            w.push_back(value());
        return w;
    };
    std::vector<test_event> events(static_cast<size_t>(n));
    for (test_event &ev : events) {
        ev.a = value();
        ev.b = value();
        ev.c = value();
        for (int number = 1; number <= 8; number++)
            if (r() % 10 < 6)
                ev.groups.push_back({number, words(2)});
        for (int number = 300; number <= 302; number++)
            if (r() % 2)
                ev.groups.push_back({number, words(2)});
        for (int number = 10; number <= 11; number++)
            if (r() % 2)
                ev.groups.push_back({number, words(7)});
        for (int number = 400; number <= 401; number++)
            if (r() % 2)
                ev.groups.push_back({number, words(5)});
        std::shuffle(ev.groups.begin(), ev.groups.end(), r);
    }
    return events;
}

const char formats[] = "*FORMATS\nA 4000\nB 4001\nC 4002\nGA [1:8] (E, T)\nXG [300:302] (P, Q)\n"
                       "R [10:11] (F, K1, V1, K2, V2, K3, V3)\nRX [400:401] (F, K1, V1, K2, V2)\n";

// The groups of one type present in the event, in event order, as pointers that a model may
// change or remove (a removed group is null).
std::vector<group *> present(std::vector<group> &groups, int low, int high)
{
    std::vector<group *> found;
    for (group &g : groups)
        if (g.number >= low && g.number <= high)
            found.push_back(&g);
    return found;
}

// The EXTRACT of n values from a list of count elements: from the element after a position
// that moves on by one each event; with fewer elements, all of them in order.
std::vector<int> extracted(int count, int n, int &position)
{
    std::vector<int> indices;
    if (count >= n) {
        if (position > count)
            position = 1;
        int i = position;
        do {
            if (++i > count)
                i = 1;
            indices.push_back(i - 1);
        } while (static_cast<int>(indices.size()) < n && i != position);
        position++;
    } else {
        for (int i = 0; i < count; i++)
            indices.push_back(i);
    }
    return indices;
}

// One program: its *DATA, the commands of each spectrum (@ its name) and what the events give
// each spectrum, followed through the model event by event.
struct program {
    std::vector<std::string> commands;
    std::function<void(test_event &, std::vector<channels> &)> model;
};

std::string text_of(const program &p)
{
    std::string text = formats + std::string("*SPECTRA\n");
    for (size_t i = 0; i < p.commands.size(); i++)
        text += "H" + std::to_string(i + 1) + " " + std::to_string(spectrum_channels) + "\n";
    text += "*COMMANDS\n";
    for (size_t i = 0; i < p.commands.size(); i++) {
        std::string c = p.commands[i];
        for (size_t at; (at = c.find('@')) != std::string::npos;)
            c.replace(at, 1, "H" + std::to_string(i + 1));
        text += c + "\n";
    }
    return text + "*FINISH\n";
}

void count(channels &c, int channel)
{
    if (channel >= 0 && channel < spectrum_channels)
        c[{channel}]++;
}

void expect_program(const std::string &dir, const program &p, uint32_t seed)
{
    sort_directory d(dir);
    ASSERT_EQ(d.build(text_of(p)), 0) << d.build_output();
    std::vector<test_event> events = make_events(2000, seed);
    std::vector<datagen::sort_event> raw;
    for (const test_event &e : events)
        raw.push_back(e.raw());
    ASSERT_EQ(d.sort(raw), 0) << "see " << d.dir << "/sort.txt";
    std::vector<channels> expected(p.commands.size());
    for (test_event &e : events)
        p.model(e, expected);
    for (size_t i = 0; i < p.commands.size(); i++) {
        EXPECT_FALSE(expected[i].empty()) << p.commands[i];
        EXPECT_EQ(d.spectrum("H" + std::to_string(i + 1)), expected[i]) << p.commands[i];
    }
}

// Lists read without changing the event: every form of CREATELIST, COPYLIST, EXTRACT and
// LOOPEXTRACT.
TEST(ListOperationsEndToEnd, ListsAreBuiltCopiedAndExtracted)
{
    program p;
    p.commands = {
        "CREATELIST L FROM GA\nINC @($G = L.E)",
        "CREATELIST L2 FROM GA[2:3,6]\nINC @($G = L2.T)",
        "CREATELIST W FROM A B C\nINC @($X = W)",
        "CREATELIST IT FROM GA.T XG.Q\nINC @($X = IT)",
        "COPYLIST L TO LC\nINC @($G = LC.E)",
        "EXTRACT LC.E INTO X1 X2 ORDERED\nINC @(X1)\nINC @(X2 + 512)",
        "EXTRACT W INTO Y1 Y2 Y3 REVERSED\nINC @(Y1)\nINC @(Y2 + 300)\nINC @(Y3 + 600)",
        "EXTRACT L INTO $P $Q\nINC @($P.E)\nINC @($Q.T + 512)",
        "LOOPEXTRACT L.E INTO Z1 Z2 ORDERED {\nINC @(Z1)\nINC @(Z2 + 512)\n}",
        "LOOPEXTRACT W INTO Z3 Z4 {\nINC @(Z3 + Z4)\n}",
        "LOOPEXTRACT L INTO $U $V {\nINC @($U.E + $V.T)\n}",
        "LOOPEXTRACT W INTO Z5 Z6 Z7 REVERSED {\nINC @(Z5)\nINC @(Z7 + 512)\n}",
        "CREATELIST WW FROM W\nINC @($X = WW)",
    };
    int position1 = 1, position2 = 1, position3 = 1;
    p.model = [&](test_event &e, std::vector<channels> &c) {
        std::vector<group *> ga = present(e.groups, 1, 8);
        const std::vector<int> w = {e.a, e.b, e.c};
        for (group *g : ga) {
            count(c[0], g->words[0]);
            if (g->number == 2 || g->number == 3 || g->number == 6)
                count(c[1], g->words[1]);
            count(c[4], g->words[0]);
        }
        for (int v : w) {
            count(c[2], v);
            count(c[12], v);
        }
        for (group &g : e.groups)
            if (g.number <= 8 || (g.number >= 300 && g.number <= 302))
                count(c[3], g.words[1]);
        std::vector<int> x;
        for (int i : extracted(static_cast<int>(ga.size()), 2, position1))
            x.push_back(ga[static_cast<size_t>(i)]->words[0]);
        std::sort(x.begin(), x.end());
        for (size_t i = 0; i < x.size(); i++)
            count(c[5], x[i] + 512 * static_cast<int>(i));
        std::vector<int> y;
        for (int i : extracted(3, 3, position2))
            y.push_back(w[static_cast<size_t>(i)]);
        std::sort(y.rbegin(), y.rend());
        for (size_t i = 0; i < y.size(); i++)
            count(c[6], y[i] + 300 * static_cast<int>(i));
        std::vector<int> pq = extracted(static_cast<int>(ga.size()), 2, position3);
        if (pq.size() > 0)
            count(c[7], ga[static_cast<size_t>(pq[0])]->words[0]);
        if (pq.size() > 1)
            count(c[7], ga[static_cast<size_t>(pq[1])]->words[1] + 512);
        for (size_t i = 0; i < ga.size(); i++)
            for (size_t j = i + 1; j < ga.size(); j++) {
                int lo = std::min(ga[i]->words[0], ga[j]->words[0]);
                int hi = std::max(ga[i]->words[0], ga[j]->words[0]);
                count(c[8], lo);
                count(c[8], hi + 512);
                count(c[10], ga[i]->words[0] + ga[j]->words[1]);
            }
        count(c[9], e.a + e.b);
        count(c[9], e.a + e.c);
        count(c[9], e.b + e.c);
        count(c[11], std::max({e.a, e.b, e.c}));
        count(c[11], std::min({e.a, e.b, e.c}) + 512);
    };
    expect_program("lists_read", p, 17);
}

// Statements that change the event or the words: GROUPFILTER KEEP and REJECT on groups with one-
// and two-word headers, INVALIDATE by number and by $-name, and ORDER UP and DOWN with a word
// that is invalid in some events.
TEST(ListOperationsEndToEnd, GroupsAreFilteredInvalidatedAndWordsOrdered)
{
    program p;
    p.commands = {
        "CREATELIST LR FROM R\nGROUPFILTER LR FIXEDLEN 1 VARLEN 2 ITEM 0 KEEP (10, 40)\n"
        "INC @($R = LR.K1)\nINC @($R = LR.V1)\nINC @($R = LR.K2)\nINC @($R = LR.V2)\nINC @($R = LR.K3)\n"
        "INC @($R = LR.V3)",
        "CREATELIST LX FROM RX\nGROUPFILTER LX FIXEDLEN = 1 VARLEN = 2 ITEM = 1 REJECT (10, 40)\n"
        "INC @($X = LX.F)\nINC @($X = LX.K1)\nINC @($X = LX.V1)\nINC @($X = LX.K2)\nINC @($X = LX.V2)",
        "INVALIDATE XG[301]\nCREATELIST LXG FROM XG\nINC @($P = LXG.P)",
        "CREATELIST LA FROM GA\nEXTRACT LA INTO $D\nINVALIDATE $D\nCREATELIST LB FROM GA\nINC @($G = LB.E)",
        "X1 = A\nIF B LT 30\n X2 = B\nX3 = C\nORDER X1 X2 X3 UP\nINC @(X1)\nINC @(X2 + 400)\nINC @(X3 + 600)",
        "Y1 = A\nIF B LT 30\n Y2 = B\nORDER Y2 Y1 DOWN\nINC @(Y2)\nINC @(Y1 + 512)",
        "CREATELIST LF FROM GA\nGROUPFILTER LF VARLEN 1 ITEM 0 KEEP (10, 40)\nCREATELIST LG FROM GA\n"
        "INC @($G = LG.E)\nINC @($G = LG.T)",
        "LOOPIF $S = LR VALID\n INC @(NWORDS($S))",
    };
    int position = 1;
    auto in_gate = [](int v) { return (v & 0x1fff) >= 10 && (v & 0x1fff) <= 40; };
    // The records after the fixed words that pass, moved to the front; the rest cleared.
    auto filter = [&](std::vector<int> &words, int fixed, int record, int key, bool keep) {
        std::vector<int> kept(words.begin(), words.begin() + fixed);
        for (size_t r = static_cast<size_t>(fixed); r + static_cast<size_t>(record) <= words.size(); r += record)
            if (in_gate(words[r + static_cast<size_t>(key)]) == keep)
                kept.insert(kept.end(), words.begin() + static_cast<long>(r),
                            words.begin() + static_cast<long>(r) + record);
        size_t n = kept.size();
        kept.resize(words.size(), 0);
        words = kept;
        return n;   // the words left: 0 removes the group
    };
    p.model = [&](test_event &e, std::vector<channels> &c) {
        for (group *g : present(e.groups, 10, 11)) {
            size_t left = filter(g->words, 1, 2, 0, true);
            for (size_t i = 1; i < 7; i++)
                count(c[0], g->words[i]);
            count(c[7], static_cast<int>(left));   // the item count: the fixed word and the records kept
        }
        for (group *g : present(e.groups, 400, 401)) {
            filter(g->words, 1, 2, 1, false);
            for (int v : g->words)
                count(c[1], v);
        }
        for (group *g : present(e.groups, 300, 302))
            if (g->number != 301)
                count(c[2], g->words[0]);
        std::vector<group *> ga = present(e.groups, 1, 8);
        std::vector<int> d = extracted(static_cast<int>(ga.size()), 1, position);
        if (!d.empty())
            ga.erase(ga.begin() + d[0]);
        for (group *g : ga)
            count(c[3], g->words[0]);
        std::vector<int> x = {e.a};
        if (e.b < 30)
            x.push_back(e.b);
        x.push_back(e.c);
        std::sort(x.begin(), x.end());
        const int offsets[] = {0, 400, 600};
        for (size_t i = 0; i < x.size(); i++)
            count(c[4], x[i] + offsets[i]);
        std::vector<int> y = {e.a};
        if (e.b < 30)
            y.push_back(e.b);
        std::sort(y.rbegin(), y.rend());
        for (size_t i = 0; i < y.size(); i++)
            count(c[5], y[i] + 512 * static_cast<int>(i));
        for (group *g : ga)
            if (filter(g->words, 0, 1, 0, true) > 0) {
                count(c[6], g->words[0]);
                count(c[6], g->words[1]);
            }
    };
    expect_program("lists_changed", p, 29);
}

} // namespace
