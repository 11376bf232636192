// The runtime's side of USER, EXEC, PAUSE and TIMESTAMPOF, from program to spectra: the user's
// own C routines linked by "tarvik build --user" (as C, object and archive) and the statements
// named when one is missing, the sym4d hypercube against the test's own counting, timestamps
// carried by the events, PAUSE in a batch sort, and the line of a sort program that crashes.
#include <algorithm>
#include <array>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "end_to_end.h"
#include "sanitizers.h"
#include "sym4d.h"

namespace {

using end_to_end::channels;
using end_to_end::run;
using end_to_end::sort_directory;

// Tests the runtime end to end: each test writes a sort program into a sort_directory, builds it
// (sometimes with the user's own C files), sorts generated events and compares the saved spectra
// or files with counts the test works out itself. The USER tests compile helper files with the
// host's C compiler and check both the changed words and the build's messages when a routine is
// missing. count_cube and expect_cube_file mirror the sym4d cube: they map words to channels,
// count every four-channel cell and check the file cell by cell, sorting after sorting. The
// timestamp, PAUSE and crash tests check what the sort reports and its exit status.
std::string compiler()
{
    // CC picks the compiler; unset or empty falls back to "cc".
    const char *cc = std::getenv("CC");
    return cc && *cc ? cc : "cc";
}

// One event whose only item is the single at address 4000, the program's ADC.
datagen::sort_event adc_event(int value)
{
    datagen::sort_event e;
    e.singles = {{4000, static_cast<uint16_t>(value)}};
    return e;
}

// RAW counts the ADC word; SCALE, ADDITEM and ODDEND then change or stop it, so each later
// spectrum shows one more routine's effect.
const char *const user_program = R"(*FORMATS
ADC 4000
GE [1:8] (E, T)
*DATA
WORD W
*SPECTRA
RAW 1024 32
SCALED 1024 32
SUMMED 1024 32
EVEN 1024 32
*COMMANDS
W = ADC
INC RAW(W)
USER SCALE(W, 3)
INC SCALED(W)
USER ADDITEM (W, GE[2].E)
INC SUMMED(W)
USER ODDEND(W)
INC EVEN(W)
*FINISH
)";

} // namespace

TEST(user_routines, change_words_from_a_c_file_an_object_and_an_archive)
{
    sort_directory d("user");
    // a user's C file may take the runtime's header and call its routines
    std::ofstream(d.dir + "/scale.c") << "#include <tarvik-unix.h>\n"
                                         "int SCALE(short *w, int k) { *w = (short)((*w * k + nbit(0)) % 1000); return 0; }\n";
    std::ofstream(d.dir + "/additem.c")
        << "int ADDITEM(short *w, unsigned short *e) { *w = (short)((*w + *e) % 1000); return 0; }\n";
    // a routine that returns non-zero ends the event's commands
    std::ofstream(d.dir + "/oddend.c") << "int ODDEND(short *w) { return *w & 1; }\n";
    // additem.c becomes an object and oddend.c an archive, so the build gets the three forms of
    // --user file at once.
    ASSERT_EQ(run("cd " + d.dir + " && " + compiler() + " -c additem.c oddend.c && ar rcs libodd.a oddend.o"), 0);
    ASSERT_EQ(d.build(user_program, "--user " + d.dir + "/scale.c --user " + d.dir + "/additem.o --user " + d.dir +
                                        "/libodd.a"),
              0)
        << d.build_output();

    // A fixed seed makes the events, and so the expected counts, the same every run.
    std::mt19937 r(17);
    std::vector<datagen::sort_event> events;
    channels raw, scaled, summed, even;
    for (int i = 0; i < 3000; i++) {
        int a = static_cast<int>(r() % 300);
        datagen::sort_event e = adc_event(a);
        raw[{a}]++;
        // The expectation takes SCALE's nbit(0) term as adding nothing: a = 299 gives 897.
        int w = a * 3 % 1000;
        scaled[{w}]++;
        // About half the events carry GE 2's E item; without it the expected word stays as SCALE
        // left it. With the item, 897 and 500 give 1397 % 1000 = 397.
        if (r() % 2) {
            int item = static_cast<int>(r() % 600);
            e.groups.push_back({2, {static_cast<uint16_t>(item), 7}});
            w = (w + item) % 1000;
        }
        summed[{w}]++;
        // ODDEND returns non-zero for an odd word, which ends the event's commands before INC
        // EVEN.
        if (w % 2 == 0)
            even[{w}]++;
        events.push_back(e);
    }
    ASSERT_EQ(d.sort(events), 0) << d.sort_output();
    EXPECT_EQ(d.spectrum("raw"), raw);
    EXPECT_EQ(d.spectrum("scaled"), scaled);
    EXPECT_EQ(d.spectrum("summed"), summed);
    EXPECT_EQ(d.spectrum("even"), even);
}

TEST(user_routines, a_routine_no_file_defines_is_named_with_its_statements)
{
    sort_directory d("missing");
    const char *program = R"(*FORMATS
ADC 4000
*DATA
WORD W
*SPECTRA
RAW 1024 32
*COMMANDS
W = ADC
USER NOWHERE(W)
INC RAW(W)
USER NOWHERE(W, 2)
EXEC NOSUCH W
EXEC NOINIT W INIT 1 A
*FINISH
)";
    std::ofstream(d.dir + "/other.c") << "int ELSEWHERE(short *w) { return *w; }\nint noinit(short *w) { return *w; }\n";
    // Exit status 8 is the build's answer when the link finds routines that no --user file
    // defines.
    EXPECT_EQ(d.build(program, "--user " + d.dir + "/other.c"), 8);
    std::string out = d.build_output();
    EXPECT_NE(out.find("NOWHERE"), std::string::npos) << "the linker's own message: " << out;
    EXPECT_NE(out.find("the USER routine NOWHERE is defined by no file given with --user; the USER statements at "
                       "line 9, line 11 call it"),
              std::string::npos)
        << out;
    // EXEC routine names appear in lower case, nosuch here, and the routine's initialisation is
    // expected under the name plus "_init".
    EXPECT_NE(out.find("the EXEC routine nosuch is defined by no file given with --user; the EXEC statement at "
                       "line 12 calls it"),
              std::string::npos)
        << out;
    // its routine is defined, its initialisation is not
    EXPECT_NE(out.find("the EXEC routine noinit's initialisation noinit_init is defined by no file given with "
                       "--user; the EXEC statement at line 13 calls it"),
              std::string::npos)
        << out;

    // A --user file that cannot be read is reported on its own, with status 2.
    EXPECT_EQ(d.build(program, "--user " + d.dir + "/absent.c"), 2);
    EXPECT_NE(d.build_output().find("cannot read --user file"), std::string::npos) << d.build_output();
}

namespace {

// The cube's INIT: 10 channels from word value 4 on, 3 values a channel, folds up to 5.
constexpr int cube_channels = 10, cube_offset = 4, cube_compression = 3, cube_max_fold = 5;

// Six GE E words feed the cube; INIT's 10, 4, 3 and 5 are the constants above, so the test's
// counting matches the program's.
const char *const sym4d_program = R"(*FORMATS
GE [1:8] (E, T)
*SPECTRA
COUNTED 16 32
*COMMANDS
EXEC SYM4D GE[1].E GE[2].E GE[3].E GE[4].E GE[5].E GE[6].E INIT 10 CUBE 4 3 5
INC COUNTED(1)
*FINISH
)";

struct expected_cube {
    // Cells are keyed by their four channels in ascending order, each with its count.
    std::map<std::array<int, 4>, uint32_t> cells;
    channels projection, allocation;
};

// Words below 4, or at 34 and up (channel 10), are dropped; 4..6 map to channel 0 and 33 to
// channel 9. An event left with 4 or 5 channels adds `times` to each cell of four of them, so 5
// channels give 5 cells; fewer than 4 or more than 5 add nothing.
expected_cube count_cube(const std::vector<std::vector<int>> &words, int times)
{
    expected_cube e;
    for (const std::vector<int> &ev : words) {
        std::vector<int> ch;
        for (int v : ev)
            if (v >= cube_offset && (v - cube_offset) / cube_compression < cube_channels)
                ch.push_back((v - cube_offset) / cube_compression);
        int m = static_cast<int>(ch.size());
        if (m < 4 || m > cube_max_fold)
            continue;
        for (int a = 0; a < m; a++)
            for (int b = a + 1; b < m; b++)
                for (int c = b + 1; c < m; c++)
                    for (int d = c + 1; d < m; d++) {
                        std::array<int, 4> q = {ch[a], ch[b], ch[c], ch[d]};
                        std::sort(q.begin(), q.end());
                        e.cells[q] += static_cast<uint32_t>(times);
                    }
    }
    // Each cell's count goes to every one of its channels, repeated channels included. The
    // allocation counts the filled cells by their highest channel.
    for (const auto &[q, n] : e.cells) {
        for (int c : q)
            e.projection[{c}] += n;
        e.allocation[{q[3]}]++;
    }
    return e;
}

// Every cell of the cube file against the expected counts.
void expect_cube_file(const std::string &path, const expected_cube &e)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is the header followed by one four-byte count for each cell.
    uint64_t cells = tarvik::sym4d_cells(cube_channels);
    ASSERT_EQ(bytes.size(), tarvik::sym4d_header_bytes + 4 * cells);
    EXPECT_EQ(bytes.substr(0, 8), "TVKSYM4D");
    uint32_t n;
    // The channel count is read from bytes 12 to 15 of the header.
    std::memcpy(&n, bytes.data() + 12, 4);
    EXPECT_EQ(n, static_cast<uint32_t>(cube_channels));
    uint64_t at = 0;
    // Cells follow with i <= j <= k <= l and l varying slowest, the order the loops step `at`
    // through.
    for (int l = 0; l < cube_channels; l++)
        for (int k = 0; k <= l; k++)
            for (int j = 0; j <= k; j++)
                for (int i = 0; i <= j; i++, at++) {
                    uint32_t got;
                    std::memcpy(&got, bytes.data() + tarvik::sym4d_header_bytes + 4 * at, 4);
                    auto it = e.cells.find({i, j, k, l});
                    EXPECT_EQ(got, it == e.cells.end() ? 0u : it->second) << i << " " << j << " " << k << " " << l;
                }
}

} // namespace

TEST(sym4d_exec, fills_the_hypercube_file_and_its_spectra_sort_after_sort)
{
    sort_directory d("sym4d");
    ASSERT_EQ(d.build(sym4d_program), 0) << d.build_output();
    std::mt19937 r(4);
    std::vector<datagen::sort_event> events;
    std::vector<std::vector<int>> words;
    for (int i = 0; i < 400; i++) {
        datagen::sort_event e;
        std::vector<int> w;
        // Words run 0..39, so some fall below channel 0 and some past channel 9.
        for (int g = 1; g <= 6; g++) {
            // mostly in the cube's 4..33, some below it and some past it
            int v = static_cast<int>(r() % 40);
            w.push_back(v);
            e.groups.push_back({g, {static_cast<uint16_t>(v), 0}});
        }
        // The groups are shuffled, so the cube must take each word by its group number and not by
        // its place in the event.
        std::shuffle(e.groups.begin(), e.groups.end(), r);
        events.push_back(e);
        words.push_back(w);
    }
    std::string tarvik = TVK_TARVIK;
    // The second sort adds to the cube the first one left, so every expected cell count doubles.
    for (int times : {1, 2}) {
        ASSERT_EQ(d.sort(events), 0) << d.sort_output();
        expected_cube e = count_cube(words, times);
        ASSERT_FALSE(e.cells.empty());
        expect_cube_file(d.dir + "/sort/CUBE", e);
        EXPECT_EQ(d.spectrum("sym4d_hist"), e.projection) << "sort " << times;
        EXPECT_EQ(d.spectrum("sym4d_alloc"), e.allocation) << "sort " << times;
        std::string listing = d.dir + "/projection.txt";
        ASSERT_EQ(run(tarvik + " spectra " + d.dir + "/sort --sym4d CUBE > " + listing), 0);
        EXPECT_EQ(end_to_end::listed(listing), e.projection);
        // the spectrum in coincidence with channels 5, 2 and 7
        ASSERT_EQ(run(tarvik + " spectra " + d.dir + "/sort --sym4d CUBE --gate 5,2,7 > " + listing), 0);
        channels gated;
        // The gated spectrum at x is the cell holding 5, 2, 7 and x, with all four sorted.
        for (int x = 0; x < cube_channels; x++) {
            std::array<int, 4> q = {5, 2, 7, x};
            std::sort(q.begin(), q.end());
            if (e.cells.count(q))
                gated[{x}] = e.cells.at(q);
        }
        EXPECT_FALSE(gated.empty());
        EXPECT_EQ(end_to_end::listed(listing), gated);
    }
    // A clearing sort starts the cube again, so a single pass's counts are expected; the 400
    // events all land in channel 1 of COUNTED.
    ASSERT_EQ(d.sort(events, "-c"), 0) << d.sort_output();
    expect_cube_file(d.dir + "/sort/CUBE", count_cube(words, 1));
    EXPECT_EQ(d.spectrum("counted"), (channels{{{1}, 400}}));
}

TEST(sym4d_exec, a_cube_too_large_or_a_file_of_another_shape_sorts_nothing)
{
    sort_directory d("sym4d_refused");
    std::string program = sym4d_program;
    std::string large = program;
    // 400 channels is more than the runtime accepts; the message gives 335 as the most that fits.
    large.replace(large.find("INIT 10"), 7, "INIT 400");
    ASSERT_EQ(d.build(large), 0) << d.build_output();
    // Three events, each holding only GE 1's E item at 5.
    std::vector<datagen::sort_event> events(3, datagen::sort_event{{}, {{1, {5, 0}}}, {}});
    EXPECT_EQ(d.sort(events), 2);
    EXPECT_NE(d.sort_output().find("a hypercube of 400 channels is refused: up to 335 fit"), std::string::npos)
        << d.sort_output();
    // A refused cube ends the sort before any spectra are saved.
    EXPECT_EQ(access((d.dir + "/sort/spectra.tvk").c_str(), F_OK), -1) << "nothing saved";

    std::string other = program;
    other.replace(other.find("INIT 10"), 7, "INIT 12");
    // The first sort with 10 channels leaves a CUBE that the 12-channel program then finds already
    // there.
    ASSERT_EQ(d.build(program), 0) << d.build_output();
    ASSERT_EQ(d.sort(events), 0) << d.sort_output();
    ASSERT_EQ(d.build(other), 0) << d.build_output();
    EXPECT_EQ(d.sort(events), 2);
    EXPECT_NE(d.sort_output().find("CUBE holds a hypercube of 10 channels, the program's has 12"), std::string::npos)
        << d.sort_output();
    EXPECT_EQ(d.sort(events, "-c"), 0) << "a clearing sort starts a new cube: " << d.sort_output();
}

TEST(timestampof, reads_the_timestamps_the_events_carry)
{
    sort_directory d("timestamps");
    const char *program = R"(*FORMATS
GE [1:8] (E, T)
*SPECTRA
DT 1024 32
DTALL 1024 32
*COMMANDS
INC DT(TIMESTAMPOF(GE[1].T) - TIMESTAMPOF(GE[1].E) + 100)
CREATELIST GEHITS FROM GE
LOOPIF $G = GEHITS VALID
  INC DTALL(TIMESTAMPOF($G.T) - TIMESTAMPOF($G.E) + 100)
*FINISH
)";
    ASSERT_EQ(d.build(program), 0) << d.build_output();
    std::mt19937 r(9);
    std::vector<datagen::sort_event> events;
    channels dt, dtall;
    for (int i = 0; i < 2000; i++) {
        datagen::sort_event e;
        for (int g = 1; g <= 8; g++) {
            // Each detector is present 6 times in 10 and stamped 7 times in 10, independently, so
            // some stamps belong to items the event lacks.
            bool present = r() % 10 < 6, stamped = r() % 10 < 7;
            if (present)
                e.groups.push_back({g, {static_cast<uint16_t>(r() % 100), 1}});
            if (!stamped)
                continue;
            // Bases start at 2^40, so only the difference fits the spectrum; the +100 keeps the
            // difference (0..799) within the 1024 channels.
            uint64_t base = (uint64_t{1} << 40) + r();
            int delta = static_cast<int>(r() % 800);
            bool both = r() % 8 != 0;   // now and then the E item's timestamp alone
            e.timestamps.push_back({g, both ? std::vector<uint64_t>{base, base + static_cast<uint64_t>(delta)}
                                            : std::vector<uint64_t>{base}});
            // With the E stamp alone, neither spectrum is expected to count this detector.
            if (!both)
                continue;
            if (g == 1)
                dt[{delta + 100}]++;   // the timestamps alone make the statement's words
            // DTALL loops over the GE list, so it counts only detectors that have an item.
            if (present)
                dtall[{delta + 100}]++;
        }
        // An event with neither items nor timestamps is left out.
        if (!e.groups.empty() || !e.timestamps.empty())
            events.push_back(e);
    }
    ASSERT_EQ(d.sort(events), 0) << d.sort_output();
    EXPECT_EQ(d.spectrum("dt"), dt);
    EXPECT_EQ(d.spectrum("dtall"), dtall);
}

TEST(event_pause, a_batch_sort_pauses_for_nothing)
{
    sort_directory d("pause");
    const char *program = R"(*FORMATS
ADC 4000
*DATA
WORD W
*SPECTRA
AFTER 1024 32
*COMMANDS
W = ADC
PAUSE
INC AFTER(W)
*FINISH
)";
    ASSERT_EQ(d.build(program), 0) << d.build_output();
    std::vector<datagen::sort_event> events;
    channels after;
    for (int i = 0; i < 50; i++) {
        // Words 0, 7, 14, ... wrap at 300, so the counts stay below the spectrum's 1024 channels.
        events.push_back(adc_event(i * 7 % 300));
        after[{i * 7 % 300}]++;
    }
    // standard input that never ends a line: a pause that read it would never go on
    EXPECT_EQ(d.sort(events, "", "timeout 60 sh -c '\"$0\" \"$@\" < /dev/zero'"), 0) << d.sort_output();
    EXPECT_EQ(d.spectrum("after"), after);
}

TEST(crash_report, a_sort_program_that_divides_by_zero_is_named_by_its_line)
{
    if (tarvik_test::sanitized_build)
        GTEST_SKIP() << "the sanitizers own the crash signals in this build";
    sort_directory d("crash");
    std::string include = d.dir + "/divide.inc";
    std::ofstream(include) << "W = ADC + 1\nW = 100 / ADC\n";
    struct crash_case {
        std::string commands, where;
    };
    const crash_case cases[] = {
        {"W = ADC\nINC S(W)\nW = 100 / ADC\n", "line 10 of the sort program"},
        {"W = ADC\nINC S(W)\nINCLUDE " + include + "\nINC S(W)\n", "line 2 of " + include},
    };
    for (const crash_case &c : cases) {
        std::string program = "*FORMATS\nADC 4000\n*DATA\nWORD W\n*SPECTRA\nS 1024 32\n*COMMANDS\n" + c.commands +
                              "*FINISH\n";
        ASSERT_EQ(d.build(program), 0) << d.build_output();
        // The third event's ADC of 0 makes the division fail after two events sort, and the sort
        // ends with status 128 + SIGFPE.
        EXPECT_EQ(d.sort({adc_event(4), adc_event(5), adc_event(0), adc_event(6)}), 128 + SIGFPE) << c.where;
        EXPECT_NE(d.sort_output().find("arithmetic error"), std::string::npos) << d.sort_output();
        EXPECT_NE(d.sort_output().find("in the commands of " + c.where + ";"), std::string::npos) << d.sort_output();
    }
}
