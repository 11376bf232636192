// Sort programs with every form of spectrum update, built and run with the tarvik command over
// events of known content: 3-D and symmetric 3-D spectra, disc spectra, INCBITS and DEC; indexed
// families with gaps, on disc and in memory, and SET; parameter lists as channels. Every channel
// must hold what the test counts itself: a coordinate outside its axis counts nothing, and a
// statement that reads a group missing from the event does not run.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>

#include "end_to_end.h"

namespace {

using end_to_end::channels;
using end_to_end::sort_directory;
using end_to_end::as_listed;

// A germanium group of the test programs: GE (E, T:12, F:4), T in the top bits of the word.
struct ge {
    int number;
    // t stays below 4096 and f below 16, so t << 4 | f fits the second 16-bit word of the group.
    uint16_t e, t, f;
};

struct test_event {
    std::optional<uint16_t> rf;    // single parameter 4000
    std::vector<ge> groups;        // in event order

    // make_events gives each number at most once per event, so the first match is the only one;
    // nullptr means the group is absent, and every statement reading it is then skipped.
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
        // With rf empty no single 4000 is written, and statements reading RF do not run.
        if (rf)
            e.singles.push_back({4000, *rf});
        for (const ge &g : groups)
            e.groups.push_back({g.number, {g.e, static_cast<uint16_t>(g.t << 4 | g.f)}});
        return e;
    }
};

// Each group present six times in ten, in a shuffled order; mostly small values, so that most
// coordinates land inside the spectra, and now and then any 16-bit energy or 12-bit time.
std::vector<test_event> make_events(int n, const std::vector<int> &numbers, uint32_t seed)
{
    std::mt19937 r(seed);
    auto below = [&r](int k) { return static_cast<int>(r() % static_cast<uint32_t>(k)); };
    std::vector<test_event> events(static_cast<size_t>(n));
    for (test_event &ev : events) {
        // RF is present in four events of five, with a value from 0 to 80.
        if (below(5) != 0)
            ev.rf = static_cast<uint16_t>(below(81));
        for (int number : numbers) {
            // A draw of 6 to 9 skips the group, so it is present six times in ten.
            if (below(10) >= 6)
                continue;
            // Seven energies in ten are below 100; the rest are any 16-bit value, often past every
            // axis.
            uint16_t e = static_cast<uint16_t>(below(10) < 7 ? below(100) : r() & 0xFFFF);
            // Eight times in ten T is 0 to 20 and F is 0 to 7; otherwise any value of their 12 or
            // 4 bits.
            uint16_t t = static_cast<uint16_t>(below(10) < 8 ? below(21) : below(4096));
            uint16_t f = static_cast<uint16_t>(below(10) < 8 ? below(8) : below(16));
            ev.groups.push_back({number, e, t, f});
        }
        // The shuffle puts groups out of number order, so the list counts, which follow event
        // order, test that order.
        std::shuffle(ev.groups.begin(), ev.groups.end(), r);
    }
    return events;
}

std::vector<datagen::sort_event> raw(const std::vector<test_event> &events)
{
    std::vector<datagen::sort_event> out;
    for (const test_event &e : events)
        out.push_back(e.raw());
    return out;
}

// A sortword holds 16 bits.
int word(int value) { return static_cast<int16_t>(value); }

// A channel count is the axis length; valid coordinates run from 0 to channels - 1.
bool inside(int value, int channels) { return value >= 0 && value < channels; }

// The cell of a symmetric 3-D spectrum: the coordinates sorted so that x >= y >= z.
std::vector<int> tetrahedral(int x, int y, int z)
{
    std::vector<int> c = {x, y, z};
    // Sorting through reverse iterators gives descending order, for example (2, 7, 5) becoming (7,
    // 5, 2).
    std::sort(c.rbegin(), c.rend());
    return c;
}

// Each set bit b of the low 16 adds one at offset + b, and bits whose channel would reach size are
// dropped. For example, value 5 at offset 10 adds channels 10 and 12. With offset 10 and size 24
// only bits 0 to 13 can count.
void incbits(channels *spectrum, int value, int offset, int size)
{
    for (int bit = 0; bit < 16; bit++)
        if ((value >> bit & 1) && offset + bit < size)
            (*spectrum)[{offset + bit}]++;
}

std::vector<int> numbers_from(int first, int last)
{
    std::vector<int> n;
    for (int i = first; i <= last; i++)
        n.push_back(i);
    return n;
}

const char shapes_program[] = R"(*FORMATS
RF 4000
GE [1:8] (E, T:12, F:4)
*DATA
WORD X, Y, Z
*SPECTRA
CUBE 16*8*4 8
TETRA 12 3D
DTETRA 10 3D 8 DISC
DMAT 32*16 DISC
DLINE 64 DISC
BITS 24 16
NET 64
*COMMANDS
X = GE[1].E / 4
Y = GE[2].E / 8
Z = GE[3].T - 2
INC CUBE(X, Y, Z)
INC CUBE(GE[4].F, GE[4].T, GE[5].F)
INC TETRA(X, Y, Z)
INC DTETRA(GE[1].F, GE[2].F, GE[3].F)
DEC DTETRA(GE[4].F, GE[5].F, GE[6].F)
INC DMAT(X, GE[2].T)
DEC DMAT(GE[5].E, GE[5].T)
INC DLINE(RF - 10)
DEC DLINE(GE[6].F + 20)
INCBITS BITS(GE[6].E) OFFSET 10
INC NET(X)
DEC NET(Y)
*FINISH
)";

struct shapes {
    channels cube, tetra, dtetra, dmat, dline, bits, net;
};

// Mirrors the program statement by statement. A statement counts only if every group it reads is
// present and every coordinate lies inside its axis.
shapes count_shapes(const std::vector<test_event> &events)
{
    shapes s;
    for (const test_event &ev : events) {
        const ge *g1 = ev.group(1), *g2 = ev.group(2), *g3 = ev.group(3), *g4 = ev.group(4), *g5 = ev.group(5),
                 *g6 = ev.group(6);
        // X, Y and Z are sortwords, so they pass through word(). Z is negative when T is 0 or 1,
        // and so falls outside every axis.
        int x = g1 ? word(g1->e / 4) : 0, y = g2 ? word(g2->e / 8) : 0, z = g3 ? word(g3->t - 2) : 0;
        // CUBE's axes are 16, 8 and 4 long, from 16*8*4.
        if (g1 && g2 && g3 && inside(x, 16) && inside(y, 8) && inside(z, 4))
            s.cube[{x, y, z}]++;
        if (g4 && g5 && inside(g4->f, 16) && inside(g4->t, 8) && inside(g5->f, 4))
            s.cube[{g4->f, g4->t, g5->f}]++;
        // TETRA is 12 channels on each axis and stores the cell with its coordinates sorted.
        if (g1 && g2 && g3 && inside(x, 12) && inside(y, 12) && inside(z, 12))
            s.tetra[tetrahedral(x, y, z)]++;
        if (g1 && g2 && g3 && inside(g1->f, 10) && inside(g2->f, 10) && inside(g3->f, 10))
            s.dtetra[tetrahedral(g1->f, g2->f, g3->f)]++;
        // DEC takes one from the cell, so DTETRA's cells can be negative.
        if (g4 && g5 && g6 && inside(g4->f, 10) && inside(g5->f, 10) && inside(g6->f, 10))
            s.dtetra[tetrahedral(g4->f, g5->f, g6->f)]--;
        if (g1 && g2 && inside(x, 32) && inside(g2->t, 16))
            s.dmat[{x, g2->t}]++;
        if (g5 && inside(g5->e, 32) && inside(g5->t, 16))
            s.dmat[{g5->e, g5->t}]--;
        // RF below 10 gives a negative channel and counts nothing.
        if (ev.rf && inside(*ev.rf - 10, 64))
            s.dline[{*ev.rf - 10}]++;
        if (g6 && inside(g6->f + 20, 64))
            s.dline[{g6->f + 20}]--;
        if (g6)
            incbits(&s.bits, g6->e, 10, 24);
        // NET's INC needs only GE 1 and its DEC only GE 2, so the two are checked apart.
        if (g1 && inside(x, 64))
            s.net[{x}]++;
        if (g2 && inside(y, 64))
            s.net[{y}]--;
    }
    return s;
}

TEST(SpectrumFormsEndToEnd, ThreeDimensionsSymmetricDiscIncbitsAndDec)
{
    sort_directory d("spectrum_forms_shapes");
    ASSERT_EQ(d.build(shapes_program), 0) << d.build_output();
    std::vector<test_event> events = make_events(3000, numbers_from(1, 8), 21);
    ASSERT_EQ(d.sort(raw(events)), 0) << "see " << d.dir << "/sort.txt";

    shapes s = count_shapes(events);
    // enough of each to mean something: cells of both signs, bits dropped past the end
    ASSERT_GT(s.cube.size(), 40u);
    ASSERT_GT(s.tetra.size(), 10u);
    ASSERT_GT(s.dtetra.size(), 40u);
    ASSERT_GT(s.dmat.size(), 40u);
    // Offset 10 on 24 channels leaves room for bits 0 to 13 alone, so exactly 14 channels must
    // appear; more would mean a bit past the end was counted.
    ASSERT_EQ(s.bits.size(), 14u);
    // The last argument of as_listed is the bytes per channel of each spectrum's listing, which
    // differs between the spectra.
    EXPECT_EQ(d.spectrum("CUBE"), as_listed(s.cube, 1));
    EXPECT_EQ(d.spectrum("TETRA"), as_listed(s.tetra, 2));
    EXPECT_EQ(d.spectrum("DTETRA"), as_listed(s.dtetra, 1));
    EXPECT_EQ(d.spectrum("DMAT"), as_listed(s.dmat, 2));
    EXPECT_EQ(d.spectrum("DLINE"), as_listed(s.dline, 4));
    EXPECT_EQ(d.spectrum("BITS"), as_listed(s.bits, 2));
    EXPECT_EQ(d.spectrum("NET"), as_listed(s.net, 4));
}

const char families_program[] = R"(*FORMATS
GE [1:8] (E, T:12, F:4)
*DATA
WORD N
*SPECTRA
FAM [2:5] 32 16
GAPS [2, 4, 6] 16
DFAM [1, 3, 4] 16*8 DISC
DL [2, 5] 16 DISC
LAST 32
LAST2 8*8 16
*COMMANDS
N = GE[1].F
INC FAM(GE[2].E) INDEXED N
INC FAM(GE[3].E) INDEXED GE[3].F
INCBITS FAM(GE[4].E) OFFSET 20 INDEXED GE[4].F
INC GAPS(GE[2].T) INDEXED N
INC DFAM(GE[2].E, GE[2].T) INDEXED N
DEC DFAM(GE[3].E, GE[3].T) INDEXED N
DEC DL(GE[5].E) INDEXED GE[5].F
SET LAST(GE[5].E) = GE[5].T
SET LAST2(GE[5].F, GE[6].F) = GE[6].E
*FINISH
)";

// Members by index number, and the two spectra that SET fills.
struct families {
    std::map<int, channels> fam, gaps, dfam, dl;
    channels last, last2;
};

bool member(int index, const std::vector<int> &family)
{
    return std::find(family.begin(), family.end(), index) != family.end();
}

// N is GE 1's F; without GE 1, n is -1, which is no index, so no statement INDEXED N counts.
families count_families(const std::vector<test_event> &events)
{
    families s;
    const std::vector<int> fam = {2, 3, 4, 5}, gaps = {2, 4, 6}, dfam = {1, 3, 4}, dl = {2, 5};
    for (const test_event &ev : events) {
        const ge *g1 = ev.group(1), *g2 = ev.group(2), *g3 = ev.group(3), *g4 = ev.group(4), *g5 = ev.group(5),
                 *g6 = ev.group(6);
        int n = g1 ? word(g1->f) : -1;
        // INDEXED picks the member with that index, and an index outside the family, such as 1 or
        // 6 for FAM [2:5], counts nothing.
        if (g1 && g2 && member(n, fam) && inside(g2->e, 32))
            s.fam[n][{g2->e}]++;
        if (g3 && member(g3->f, fam) && inside(g3->e, 32))
            s.fam[g3->f][{g3->e}]++;
        // The offset is 20 on 32 channels, so only bits 0 to 11 of the energy reach the member.
        if (g4 && member(g4->f, fam))
            incbits(&s.fam[g4->f], g4->e, 20, 32);
        if (g1 && g2 && member(n, gaps) && inside(g2->t, 16))
            s.gaps[n][{g2->t}]++;
        if (g1 && g2 && member(n, dfam) && inside(g2->e, 16) && inside(g2->t, 8))
            s.dfam[n][{g2->e, g2->t}]++;
        if (g1 && g3 && member(n, dfam) && inside(g3->e, 16) && inside(g3->t, 8))
            s.dfam[n][{g3->e, g3->t}]--;
        if (g5 && member(g5->f, dl) && inside(g5->e, 16))
            s.dl[g5->f][{g5->e}]--;
        // SET overwrites the channel, so the last event that reaches a channel decides its value.
        if (g5 && inside(g5->e, 32))
            s.last[{g5->e}] = g5->t;
        if (g5 && g6 && inside(g5->f, 8) && inside(g6->f, 8))
            s.last2[{g5->f, g6->f}] = static_cast<int16_t>(g6->e);
    }
    return s;
}

// Every member of a family against its own count.
void expect_members(const sort_directory &d, const std::string &name, const std::vector<int> &indices,
                    std::map<int, channels> counted, int bytes_per_channel)
{
    // counted is taken by value so that operator[] can make an empty count for a member nothing
    // reached; it is then compared with an empty spectrum.
    for (int i : indices)
        EXPECT_EQ(d.spectrum(name + "." + std::to_string(i)), as_listed(counted[i], bytes_per_channel))
            << name << "." << i;
}

TEST(SpectrumFormsEndToEnd, IndexedFamiliesWithGapsAndSet)
{
    sort_directory d("spectrum_forms_families");
    ASSERT_EQ(d.build(families_program), 0) << d.build_output();
    std::vector<test_event> events = make_events(3000, numbers_from(1, 8), 22);
    ASSERT_EQ(d.sort(raw(events)), 0) << "see " << d.dir << "/sort.txt";

    families s = count_families(events);
    ASSERT_GT(s.dfam[3].size(), 3u);
    ASSERT_GT(s.gaps[4].size(), 5u);
    expect_members(d, "fam", {2, 3, 4, 5}, s.fam, 2);
    expect_members(d, "gaps", {2, 4, 6}, s.gaps, 4);
    expect_members(d, "dfam", {1, 3, 4}, s.dfam, 2);
    expect_members(d, "dl", {2, 5}, s.dl, 4);
    EXPECT_EQ(d.spectrum("LAST"), as_listed(s.last, 4));
    EXPECT_EQ(d.spectrum("LAST2"), as_listed(s.last2, 2));
}

TEST(SpectrumFormsEndToEnd, SetOfADiscSpectrumIsRefused)
{
    sort_directory d("spectrum_forms_disc_set");
    // SET on a spectrum declared DISC must fail to build, with the message checked below.
    EXPECT_NE(d.build("*FORMATS\nGE [1:8] (E, T:12, F:4)\n*SPECTRA\nD 64 DISC\n*COMMANDS\n"
                      "SET D(GE[1].F) = 3\n*FINISH\n"),
              0);
    EXPECT_NE(d.build_output().find("a disc spectrum can only be incremented or decremented"), std::string::npos)
        << d.build_output();
}

const char lists_program[] = R"(*FORMATS
GE [1:6, 9] (E, T:12, F:4)
*DATA
WORD X, Y, Z
*SPECTRA
LH 128
LPAIR 16*16
LTRIPLE 16*16*16 16
LSYM 16 3D
WH 64
LB 20 16
LFAM [1:8] 32
*COMMANDS
X = GE[1].T
Y = GE[2].F
Z = GE[3].E / 2
CREATELIST L FROM GE
CREATELIST W FROM X Y Z
INC LH(L.E)
INC LPAIR(L.F, L.F)
INC LTRIPLE(L.F, L.T, W)
INC LSYM(L.F, L.F, L.F)
DEC WH(W)
INCBITS LB(W) OFFSET 6
INC LFAM($G = L.T) INDEXED $G
INC LPAIR(X, L.F)
*FINISH
)";

struct lists {
    channels lh, lpair, ltriple, lsym, wh, lb;
    std::map<int, channels> lfam;
};

// Pairs and triples of list elements: each element at most once (by its place in its list),
// no zero value among them.
void each_pair(const std::vector<int> &a, const std::vector<int> &b, const std::function<void(int, int)> &f)
{
    // Positions, not values, must differ, so an element is never paired with itself even when a
    // and b are one list. For example, F = {3, 0, 5} gives (3, 5) and (5, 3).
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++)
            if (i != j && a[i] != 0 && b[j] != 0)
                f(a[i], b[j]);
}

void each_triple(const std::vector<int> &a, const std::vector<int> &b, const std::vector<int> &c,
                 const std::function<void(int, int, int)> &f)
{
    // Positions are compared across the three lists even when they differ, as with LTRIPLE's F, T
    // and W.
    for (size_t i = 0; i < a.size(); i++)
        for (size_t j = 0; j < b.size(); j++)
            for (size_t k = 0; k < c.size(); k++)
                if (i != j && i != k && j != k && a[i] != 0 && b[j] != 0 && c[k] != 0)
                    f(a[i], b[j], c[k]);
}

lists count_lists(const std::vector<test_event> &events)
{
    lists s;
    for (const test_event &ev : events) {
        const ge *g1 = ev.group(1), *g2 = ev.group(2), *g3 = ev.group(3);
        std::vector<int> e, t, f, w;   // the group list's items in event order; the valid words
        for (const ge &g : ev.groups) {
            e.push_back(g.e);
            t.push_back(g.t);
            f.push_back(g.f);
        }
        // A word joins the list only when the group it reads is present, in the order X, Y, Z.
        if (g1)
            w.push_back(word(g1->t));
        if (g2)
            w.push_back(word(g2->f));
        if (g3)
            w.push_back(word(g3->e / 2));
        for (int v : e)
            if (inside(v, 128))
                s.lh[{v}]++;
        each_pair(f, f, [&](int x, int y) {
            if (inside(x, 16) && inside(y, 16))
                s.lpair[{x, y}]++;
        });
        each_triple(f, t, w, [&](int x, int y, int z) {
            if (inside(x, 16) && inside(y, 16) && inside(z, 16))
                s.ltriple[{x, y, z}]++;
        });
        each_triple(f, f, f, [&](int x, int y, int z) {
            if (inside(x, 16) && inside(y, 16) && inside(z, 16))
                s.lsym[tetrahedral(x, y, z)]++;
        });
        for (int v : w) {
            if (inside(v, 64))
                s.wh[{v}]--;
            incbits(&s.lb, v, 6, 20);
        }
        // Each group counts in the member of its own number. GE 9 has no member in LFAM [1:8], and
        // a zero T still counts here, unlike in the pair and triple counts.
        for (const ge &g : ev.groups)
            if (g.number <= 8 && inside(g.t, 32))
                s.lfam[g.number][{g.t}]++;
        // INC LPAIR(X, L.F) adds to the LPAIR counted above. It runs once per list element,
        // including GE 1's own F, and only when GE 1 is present.
        for (int v : f)
            if (g1 && inside(g1->t, 16) && inside(v, 16))
                s.lpair[{g1->t, v}]++;
    }
    return s;
}

TEST(SpectrumFormsEndToEnd, ParameterListsAsChannels)
{
    sort_directory d("spectrum_forms_lists");
    ASSERT_EQ(d.build(lists_program), 0) << d.build_output();
    std::vector<int> numbers = numbers_from(1, 6);
    // The numbers match GE [1:6, 9], so groups 7 and 8 never occur.
    numbers.push_back(9);
    std::vector<test_event> events = make_events(2000, numbers, 23);
    ASSERT_EQ(d.sort(raw(events)), 0) << "see " << d.dir << "/sort.txt";

    lists s = count_lists(events);
    ASSERT_GT(s.lpair.size(), 40u);
    ASSERT_GT(s.ltriple.size(), 40u);
    ASSERT_GT(s.lsym.size(), 40u);
    // Offset 6 on 20 channels leaves bits 0 to 13, hence 14 channels.
    ASSERT_EQ(s.lb.size(), 14u);
    EXPECT_EQ(d.spectrum("LH"), as_listed(s.lh, 4));
    EXPECT_EQ(d.spectrum("LPAIR"), as_listed(s.lpair, 2));
    EXPECT_EQ(d.spectrum("LTRIPLE"), as_listed(s.ltriple, 2));
    EXPECT_EQ(d.spectrum("LSYM"), as_listed(s.lsym, 2));
    EXPECT_EQ(d.spectrum("WH"), as_listed(s.wh, 4));
    EXPECT_EQ(d.spectrum("LB"), as_listed(s.lb, 2));
    // LFAM members 7 and 8 are never reached and must compare equal to empty counts.
    expect_members(d, "lfam", numbers_from(1, 8), s.lfam, 4);
}

} // namespace
