// Event output from program to spectra: a program gates on one detector's energy and OUTPUTs the
// gated events whole (stream 1), its extended groups only (stream 2) and a new group built from
// words (stream 3), plain or compressed into a series of small files; a second program that
// histograms every item sorts each stream's files again. Both sorts must hold, channel by channel,
// what this test counts from the events it wrote. A sort stopped by a signal keeps in its output
// the events it had sorted.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>

#include "end_to_end.h"
#include "run_files.h"

namespace {

using end_to_end::channels;
using end_to_end::run;

// Both bounds are inclusive and are compared with the E item of group GE 1, in the sort program
// and in gated() alike.
constexpr int gate_low = 200, gate_high = 700;

struct test_event {
    int a, b;
    std::map<int, std::vector<int>> groups;   // GE 1-3 (E, T), XG 300-301 (P, Q, R)

    // A and B become the singles 4000 and 4001 declared in the formats. The groups follow in
    // ascending group number because the map is ordered.
    datagen::sort_event raw() const
    {
        datagen::sort_event e;
        e.singles = {{4000, uint16_t(a)}, {4001, uint16_t(b)}};
        for (const auto &[number, items] : groups)
            e.groups.push_back({number, datagen::words(items.begin(), items.end())});
        return e;
    }
    // An event without group 1 is never counted as gated, and 200 and 700 themselves pass.
    bool gated() const
    {
        auto ge1 = groups.find(1);
        return ge1 != groups.end() && ge1->second[0] >= gate_low && ge1->second[0] <= gate_high;
    }
};

std::vector<test_event> make_events(int n)
{
    // The fixed seed makes the event set, and so every expected count, the same on each run.
    // Values below 1024 fit every 1024-channel spectrum.
    std::mt19937 r(1606);
    auto value = [&r] { return int(r() % 1024); };
    std::vector<test_event> events(static_cast<size_t>(n));
    for (test_event &e : events) {
        e.a = value();
        e.b = value();
        // Each GE group appears in about 7 of 10 events and each XG group in about half, so events
        // carry varying sets of groups.
        for (int g = 1; g <= 3; g++)
            if (r() % 10 < 7)
                e.groups[g] = {value(), value()};
        for (int g = 300; g <= 301; g++)
            if (r() % 2)
                e.groups[g] = {value(), value(), value()};
    }
    return events;
}

// A and B are singles, GE 1-3 carry items (E, T) and XG 300-301 carry items (P, Q, R). These match
// what make_events fills.
const char formats[] = "*FORMATS\nA 4000\nB 4001\nGE [1:3] (E, T)\nXG [300:301] (P, Q, R)\n";

const char item_spectra[] = "SA 1024\nSB 1024\nGEE [1:3] 1024\nGET [1:3] 1024\n"
                            "XGP [300:301] 1024\nXGQ [300:301] 1024\nXGR [300:301] 1024\n";

// Each valid group of a list increments the spectrum of its item, indexed by group number. That
// yields the per-group spectra named gee.1 … xgr.301.
const char item_commands[] = "CREATELIST GES FROM GE\nCREATELIST XGS FROM XG\n"
                             "LOOPIF $D = GES VALID\n{\n  INC GEE($D.E) INDEXED $D\n  INC GET($D.T) INDEXED $D\n}\n"
                             "LOOPIF $X = XGS VALID\n{\n  INC XGP($X.P) INDEXED $X\n  INC XGQ($X.Q) INDEXED $X\n"
                             "  INC XGR($X.R) INDEXED $X\n}\n";

// The gate, the outputs (stream 4 is never named on the command line) and the gated spectra.
const std::string gating_program = std::string(formats) + "*DATA\nWORD G, W\n*SPECTRA\n" + item_spectra +
                                   "SW 2048\n*COMMANDS\nG = GE[1].E\nIF G PASSES (" + std::to_string(gate_low) +
                                   ", " + std::to_string(gate_high) +
                                   ")\n{\n  OUTPUT 1 EVENT\n  OUTPUT 2 XG\n  W = G + A\n"
                                   "  OUTPUT 3 GROUP 20 (A, B, W)\n  OUTPUT 4 EVENT\n  INC SA(A)\n  INC SB(B)\n"
                                   "  INC SW(W)\n" + item_commands + "}\n*FINISH\n";

// Every item of every group, and the new group 20 of stream 3 as NG.
const std::string histogram_program = std::string(formats) + "NG [20] (W1, W2, W3)\n*SPECTRA\n" + item_spectra +
                                      "N1 1024\nN2 1024\nN3 2048\n*COMMANDS\nIF A VALID\n  INC SA(A)\n"
                                      "IF B VALID\n  INC SB(B)\n" + item_commands +
                                      "CREATELIST NGS FROM NG\nLOOPIF $N = NGS VALID\n{\n  INC N1($N.W1)\n"
                                      "  INC N2($N.W2)\n  INC N3($N.W3)\n}\n*FINISH\n";

using spectra = std::map<std::string, channels>;

// SW is missing here because only the gating program defines it; SW is checked separately, and
// stream 3 reaches it through N3.
const std::vector<std::string> item_names = {"sa", "sb", "gee.1", "gee.2", "gee.3", "get.1", "get.2", "get.3",
                                             "xgp.300", "xgp.301", "xgq.300", "xgq.301", "xgr.300", "xgr.301"};

// What the gated events give every spectrum of the gating program.
spectra expected_gated(const std::vector<test_event> &events)
{
    // Mirrors the gating program's commands so that the sorted spectra can be compared channel by
    // channel.
    spectra s;
    for (const test_event &e : events) {
        if (!e.gated())
            continue;
        s["sa"][{e.a}]++;
        s["sb"][{e.b}]++;
        // The at(1) cannot throw because gated() needs group 1. For example, E = 300 and A = 50
        // count in sw channel 350, which is why SW and N3 have 2048 channels.
        s["sw"][{e.groups.at(1)[0] + e.a}]++;
        for (const auto &[g, items] : e.groups) {
            std::string n = std::to_string(g);
            if (g < 300) {
                s["gee." + n][{items[0]}]++;
                s["get." + n][{items[1]}]++;
            } else {
                s["xgp." + n][{items[0]}]++;
                s["xgq." + n][{items[1]}]++;
                s["xgr." + n][{items[2]}]++;
            }
        }
    }
    return s;
}

class sort_dir {
public:
    // Builds the program into path/sort. A failed build is reported with its own output from
    // build.txt.
    sort_dir(const std::string &path, const std::string &program) : path_(path)
    {
        std::filesystem::create_directories(path);
        std::ofstream(path + "/program.sort") << program;
        int status = run(tarvik() + " build " + path + "/program.sort " + path + "/sort > " + path + "/build.txt 2>&1");
        EXPECT_EQ(status, 0) << read(path + "/build.txt");
    }
    // The status of "tarvik sort -c" with the options over the files; what it said is in said().
    int sort(const std::string &options, const std::vector<std::string> &files)
    {
        // Each call overwrites sort.txt, so said() returns only the latest sort's output.
        std::string command = tarvik() + " sort -c " + options + " " + path_ + "/sort";
        for (const std::string &f : files)
            command += " " + f;
        return run(command + " > " + path_ + "/sort.txt 2>&1");
    }
    std::string said() const { return read(path_ + "/sort.txt"); }
    channels spectrum(const std::string &name) const
    {
        // The spectrum's listing is written to name.txt and parsed from there by
        // end_to_end::listed.
        std::string file = path_ + "/" + name + ".txt";
        EXPECT_EQ(run(tarvik() + " spectra " + path_ + "/sort " + name + " > " + file), 0) << name;
        return end_to_end::listed(file);
    }
    std::string sorter() const { return path_ + "/sort/sorter"; }
    std::string sort_directory() const { return path_ + "/sort"; }

    static std::string read(const std::string &file)
    {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static std::string tarvik() { return TVK_TARVIK; }
    std::string path_;
};

// The files of stream k as the sort's summary names them.
std::vector<std::string> summary_files(const std::string &said, int k, long &events)
{
    // Matches a line of the form "Output stream 1: 812 events in 3 blocks to a.ev, a.ev.001\n".
    // That gives events = 812 and files {"a.ev", "a.ev.001"}. The lazy file list stops before an
    // optional parenthesised tail, and events stays -1 when no such line exists.
    std::smatch m;
    std::regex line("Output stream " + std::to_string(k) +
                    ": (\\d+) events in \\d+ blocks to ([^\\n(]*?)( \\(.*\\))?\\n");
    std::vector<std::string> files;
    events = -1;
    if (!std::regex_search(said, m, line))
        return files;
    events = std::stol(m[1]);
    std::stringstream list(m[2]);
    for (std::string f; std::getline(list, f, ',');)
        files.push_back(f.substr(f.find_first_not_of(' ')));
    return files;
}

class OutputStreamsEndToEnd : public testing::Test {
protected:
    tarvik_test::test_directory scratch;
    // The 8000 events are generated once per fixture, and SetUp writes them as blocks of events to
    // data.eg.
    std::vector<test_event> events = make_events(8000);
    std::string data = scratch / "data.eg";

    void SetUp() override
    {
        std::vector<datagen::words> words;
        for (const test_event &e : events)
            words.push_back(datagen::eurogam_event_words(e.raw()));
        datagen::write_file(data, datagen::eurogam_event_blocks(words));
    }

    long gated() const
    {
        return std::count_if(events.begin(), events.end(), [](const test_event &e) { return e.gated(); });
    }
    // Stream 2 OUTPUTs only the XG groups, and the test expects its summary to count exactly the
    // gated events with at least one XG group.
    long gated_with_xg() const
    {
        return std::count_if(events.begin(), events.end(), [](const test_event &e) {
            return e.gated() && (e.groups.count(300) || e.groups.count(301));
        });
    }

    // Sorts each stream's files again and compares every spectrum with the expectation; the
    // spectra that the stream's events cannot reach must stay empty.
    void check_streams(const std::string &said, const spectra &expected)
    {
        // A second program histograms every item and is used to sort each stream's files again.
        sort_dir again(scratch / "again", histogram_program);
        // For each stream, this maps the re-sort's spectra to the expected spectra they must
        // equal. Stream 3's group 20 holds A, B and W, so n1, n2 and n3 map to sa, sb and sw. Any
        // name absent from a stream's map must stay empty.
        const std::map<int, std::map<std::string, std::string>> reach = {
            {1, {{"sa", "sa"}, {"sb", "sb"}, {"gee.1", "gee.1"}, {"gee.2", "gee.2"}, {"gee.3", "gee.3"},
                 {"get.1", "get.1"}, {"get.2", "get.2"}, {"get.3", "get.3"}, {"xgp.300", "xgp.300"},
                 {"xgp.301", "xgp.301"}, {"xgq.300", "xgq.300"}, {"xgq.301", "xgq.301"}, {"xgr.300", "xgr.300"},
                 {"xgr.301", "xgr.301"}}},
            {2, {{"xgp.300", "xgp.300"}, {"xgp.301", "xgp.301"}, {"xgq.300", "xgq.300"}, {"xgq.301", "xgq.301"},
                 {"xgr.300", "xgr.300"}, {"xgr.301", "xgr.301"}}},
            {3, {{"n1", "sa"}, {"n2", "sb"}, {"n3", "sw"}}}};
        const std::map<int, long> stream_events = {{1, gated()}, {2, gated_with_xg()}, {3, gated()}};
        std::vector<std::string> all = item_names;
        all.insert(all.end(), {"n1", "n2", "n3"});
        for (const auto &[k, map] : reach) {
            SCOPED_TRACE("stream " + std::to_string(k));
            long written;
            std::vector<std::string> files = summary_files(said, k, written);
            ASSERT_FALSE(files.empty()) << said;
            EXPECT_EQ(written, stream_events.at(k)) << said;
            // All streams are re-sorted by the same built program, one after another, with nothing
            // left from the previous stream's spectra.
            ASSERT_EQ(again.sort("", files), 0) << again.said();
            for (const std::string &name : all) {
                auto from = map.find(name);
                channels want = from == map.end() ? channels{} : expected.at(from->second);
                EXPECT_EQ(again.spectrum(name), want) << name;
            }
        }
    }
};

TEST_F(OutputStreamsEndToEnd, GatedOutputSortedAgainHoldsTheGatedSpectra)
{
    spectra expected = expected_gated(events);
    // Guards against a sample too small to exercise the gate.
    ASSERT_GT(gated(), 500);
    sort_dir first(scratch / "first", gating_program);
    struct {
        const char *name;
        std::string options;
        size_t least_files;
    } runs[] = {
        {"plain", "", 1},
        {"compressed", "--output-handler eurogam_cz_out --max-file-size 40000", 2},
        {"mixed", "--output-handler 1=eurogam_cz_out --output-handler 3=eurogam_cz_out --max-file-size 33000", 2},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.name);
        std::string out = scratch / r.name;
        // Uses both option spellings, "--output k=path" and "-o k:path". In the mixed run only
        // streams 1 and 3 go through the compressing handler.
        std::string options = r.options + " --output 1=" + out + ".ev -o 2:" + out + ".xg --output 3=" + out + ".ng";
        EXPECT_EQ(first.sort(options, {data}), 0) << first.said();
        std::string said = first.said();
        for (const std::string &name : item_names)
            EXPECT_EQ(first.spectrum(name), expected.at(name)) << name;
        EXPECT_EQ(first.spectrum("sw"), expected.at("sw"));
        long written;
        // With a maximum file size set, stream 1 must spill into a series of at least two files.
        EXPECT_GE(summary_files(said, 1, written).size(), r.least_files) << said;
        // Stream 4 is OUTPUT to but never named, so every gated event given to it is reported as
        // dropped.
        EXPECT_NE(said.find("Output stream 4: not opened, " + std::to_string(gated()) + " events dropped"),
                  std::string::npos) << said;
        EXPECT_NE(said.find("OUTPUTs to stream 4"), std::string::npos) << said;
        check_streams(said, expected);
    }
}

// The sorter reads a pipe; once it has sorted every block it is stopped with SIGINT. The events
// it wrote are in the output file, the last block included.
TEST_F(OutputStreamsEndToEnd, ASortStoppedBySignalKeepsWhatItWrote)
{
    sort_dir first(scratch / "first", gating_program);
    std::string pipe = scratch / "pipe.eg", out = scratch / "stopped.ev", said = scratch / "stopped.txt";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The child sends its output to stopped.txt, runs the built sorter from its own directory on
    // the fifo, and exits with 127 if the exec fails.
    pid_t child = fork();
    if (child == 0) {
        int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        if (chdir(first.sort_directory().c_str()) == 0)
            execl(first.sorter().c_str(), "sorter", "-c", "--output", ("1=" + out).c_str(), pipe.c_str(),
                  static_cast<char *>(nullptr));
        _exit(127);
    }
    // Opening the write end waits until the sorter has opened the read end. The write end is kept
    // open afterwards, so the sorter sees no end of input and keeps waiting.
    int fd = open(pipe.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string bytes = sort_dir::read(data);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    // The pipe is empty once the sorter has read every block; it then waits for more.
    int waiting = 1;
    // Polls the bytes still in the pipe every 0.1 s, for at most 20 s. The extra second afterwards
    // lets the sorter finish the last block it read.
    for (int tries = 0; tries < 200 && waiting > 0; tries++) {
        if (ioctl(fd, FIONREAD, &waiting) != 0)
            break;
        usleep(100000);
    }
    sleep(1);
    kill(child, SIGINT);
    int status;
    waitpid(child, &status, 0);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    // A sort stopped by a signal exits with status 1 and says so.
    EXPECT_EQ(WEXITSTATUS(status), 1) << sort_dir::read(said);
    EXPECT_NE(sort_dir::read(said).find("stopped by a signal"), std::string::npos);
    long written;
    std::vector<std::string> files = summary_files(sort_dir::read(said), 1, written);
    // The summary must count every gated event, so none were lost to the stop.
    EXPECT_EQ(written, gated()) << sort_dir::read(said);
    sort_dir again(scratch / "again", histogram_program);
    // Re-sorting the stopped sort's output checks that the events in it, and not just their count,
    // are all there.
    ASSERT_EQ(again.sort("", {out}), 0) << again.said();
    spectra expected = expected_gated(events);
    for (const std::string &name : item_names)
        EXPECT_EQ(again.spectrum(name), expected.at(name)) << name;
}

} // namespace
