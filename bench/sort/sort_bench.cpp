// Sorts a realistic event file with a sort program built by the tarvik command: 40 germanium
// detectors, each energy calibrated with its detector's gain and offset, a spectrum per detector
// and an energy-energy matrix. Prints events per second and MB per second of the sort beside a
// plain read of the same file in the same run, by CPU time (the machine may be shared) and by
// wall time, and checks that the sort counted every hit. Then the same sort with two sorters
// (-j 2): the speed-up in wall time, the rate per core by CPU time, the time tarvik merge takes
// to add two sorts of the 64 MiB matrix, and each sort's peak memory against the spectra's size.
//
// The events are written REPEATS times over, so that the input has the size of a real run (hundreds
// of MB to GB) without holding as many events in memory: then the sort, not the fixed cost of
// setting up and adding the spectra, decides the time, as in a real run.
//
//   sort_bench [EVENTS] [DIR] [REPEATS]   (defaults: 3000000 events, a temporary directory, 8)
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sort_events.h"

namespace {

constexpr int detectors = 40;
constexpr int lines[] = {662, 1173, 1332, 2614};

double gain(int d) { return 0.25 + 0.002 * d; }      // keV per ADC channel
double offset(int d) { return -3.0 + 0.1 * d; }

std::string program()
{
    std::ostringstream p;
    p << "*FORMATS\nGE [1:" << detectors << "] (ENERGY, TIME)\n*DATA\nWORD N\nVALUEARRAY GAINS [1:" << detectors
      << "]\n";
    for (int d = 1; d <= detectors; d++)
        p << gain(d) << (d % 10 ? " " : "\n");
    p << "VALUEARRAY OFFSETS [1:" << detectors << "]\n";
    for (int d = 1; d <= detectors; d++)
        p << offset(d) << (d % 10 ? " " : "\n");
    p << "*SPECTRA\nE [1:" << detectors << "] 8192\nEE 4096 2D 32\n*COMMANDS\n"
      << "CREATELIST HITS FROM GE\n"
      << "LOOPIF $G = HITS VALID\n  {\n  N = GROUP($G)\n"
      << "  $G.ENERGY = $G.ENERGY * GAINS(N) + OFFSETS(N)\n"
      << "  INC E($G.ENERGY) INDEXED $G\n  }\n"
      << "INC EE(HITS.ENERGY, HITS.ENERGY)\n*FINISH\n";
    return p.str();
}

using datagen::lcg;

// Events of 1 to 6 hits: lines and the 60Co cascade over a background up to 4 MeV, each hit
// the raw ADC channel of its detector. Counts the hits and the ordered pairs of hits.
std::vector<datagen::words> make_events(int n, long *hits, long *pairs)
{
    lcg r{7};
    std::vector<datagen::words> events;
    events.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; i++) {
        datagen::sort_event e;
        int fold = 1 + r.below(6), first = r.below(detectors);
        bool cascade = fold >= 2 && r.below(4) == 0;
        for (int k = 0; k < fold; k++) {
            int d = 1 + (first + 7 * k) % detectors;
            double kev = cascade && k < 2 ? lines[1 + k] + 1.5 * r.normal()
                         : r.below(3) == 0 ? 50 + r.below(3950)
                                           : lines[r.below(4)] + 1.5 * r.normal();
            auto raw = static_cast<uint16_t>(std::lround((kev - offset(d)) / gain(d)));
            e.groups.push_back({d, {raw, static_cast<uint16_t>(2000 + r.below(100))}});
        }
        *hits += fold;
        *pairs += fold * (fold - 1);
        events.push_back(datagen::eurogam_event_words(e));
    }
    return events;
}

double cpu_seconds(int who)
{
    rusage u;
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double wall_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int run(const std::string &command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The plain pass: the file read in blocks, every 16-bit word summed so that nothing is skipped.
unsigned long plain_read(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return 0;
    std::vector<uint16_t> block(8192);
    unsigned long sum = 0;
    for (ssize_t got; (got = read(fd, block.data(), block.size() * 2)) > 0;)
        for (ssize_t i = 0; i < got / 2; i++)
            sum += block[static_cast<size_t>(i)];
    close(fd);
    return sum;
}

// The total counts of a spectrum or of all members of a family, from "tarvik spectra DIR".
long listed_total(const std::string &listing, const std::string &spectrum)
{
    std::ifstream in(listing);
    long total = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string name, word, last;
        words >> name;
        while (words >> word)
            last = word;
        if ((name == spectrum || name.rfind(spectrum + ".", 0) == 0) && !last.empty())
            total += std::atol(last.c_str());
    }
    return total;
}

struct measured {
    int status;
    double cpu, wall;
    long peak_kb;   // the largest resident size of any process the command ran
};

// Runs the command in a child of its own, so that the peak memory is that command's alone.
measured measure(const std::string &command)
{
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {-1, 0, 0, 0};
    double w0 = wall_seconds();
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        int status = run(command);
        rusage u;
        getrusage(RUSAGE_CHILDREN, &u);
        double cpu = u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        measured m{status, cpu, 0, u.ru_maxrss};
        ssize_t n = write(pipefd[1], &m, sizeof m);
        _exit(n == sizeof m ? 0 : 1);
    }
    close(pipefd[1]);
    measured m{-1, 0, 0, 0};
    if (pid < 0 || read(pipefd[0], &m, sizeof m) != sizeof m)
        m.status = -1;
    close(pipefd[0]);
    int raw;
    waitpid(pid, &raw, 0);
    m.wall = wall_seconds() - w0;
    return m;
}

// The blocks, the whole set written `repeats` times one after the other.
void write_repeated(const std::string &path, const std::vector<datagen::bytes> &blocks, int repeats)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int i = 0; i < repeats; i++)
        for (const datagen::bytes &b : blocks)
            out.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

void print_rate(const char *what, double cpu, double wall, long events, double mb)
{
    std::printf("%-11s %8.2f Mevents/s %9.1f MB/s   (cpu %.3f s, wall %.3f s)\n", what, events / cpu / 1e6,
                mb / cpu, cpu, wall);
}

} // namespace

int main(int argc, char **argv)
{
    int events = argc > 1 ? std::atoi(argv[1]) : 3000000;
    std::string dir;
    if (argc > 2) {
        dir = argv[2];
    } else {
        char pattern[] = "/tmp/sort_bench.XXXXXX";
        if (!mkdtemp(pattern))
            return 2;
        dir = pattern;
    }
    if (events < 1 || run("mkdir -p " + dir) != 0)
        return 2;
    std::ofstream(dir + "/bench.sort") << program();
    const std::string tarvik = TVK_TARVIK;
    if (run(tarvik + " build " + dir + "/bench.sort " + dir + "/sort > " + dir + "/build.txt 2>&1") != 0) {
        std::fprintf(stderr, "sort_bench: tarvik build failed, see %s/build.txt\n", dir.c_str());
        return 1;
    }
    long hits = 0, pairs = 0;
    std::string data = dir + "/events.eg";
    int repeats = argc > 3 ? std::atoi(argv[3]) : 8;
    if (repeats < 1)
        return 2;
    write_repeated(data, datagen::eurogam_event_blocks(make_events(events, &hits, &pairs)), repeats);
    hits *= repeats;
    pairs *= repeats;
    long all_events = long(events) * repeats;
    std::ifstream sized(data, std::ios::ate | std::ios::binary);
    double mb = static_cast<double>(sized.tellg()) / 1e6;

    plain_read(data);                       // once to have the file in the page cache for both
    double c0 = cpu_seconds(RUSAGE_SELF), w0 = wall_seconds();
    unsigned long sum = plain_read(data);
    double plain_cpu = cpu_seconds(RUSAGE_SELF) - c0, plain_wall = wall_seconds() - w0;

    run("cp -r " + dir + "/sort " + dir + "/sort2");
    malloc_trim(0);   // the events made above: a child forked now starts with this process's size
    measured one = measure(tarvik + " sort -j 1 -c -q " + dir + "/sort " + data);
    measured two = measure(tarvik + " sort -j 2 -c -q " + dir + "/sort2 " + data);
    int status = one.status ? one.status : two.status;
    double sort_cpu = one.cpu, sort_wall = one.wall;
    if (status != 0 || run(tarvik + " spectra " + dir + "/sort > " + dir + "/spectra.txt") != 0) {
        std::fprintf(stderr, "sort_bench: the sort failed (status %d)\n", status);
        return 1;
    }

    std::printf("%ld events of %d detectors (%d written %d times), %.1f MB (checksum %lu)\n", all_events, detectors,
                events, repeats, mb, sum);
    print_rate("plain read", plain_cpu, plain_wall, all_events, mb);
    print_rate("sort", sort_cpu, sort_wall, all_events, mb);
    std::printf("ratio       the sort takes %.1f times the plain read's CPU time\n", sort_cpu / plain_cpu);
    print_rate("sort -j 2", two.cpu, two.wall, all_events, mb);
    std::printf("speed-up    %.2f times in wall time with two sorters; per core %.2f of one sorter's rate "
                "(by CPU time)\n",
                one.wall / two.wall, one.cpu / two.cpu);
    measured merge = measure(tarvik + " merge " + dir + "/merged " + dir + "/sort " + dir + "/sort2 > /dev/null");
    std::ifstream saved(dir + "/sort/spectra.tvk", std::ios::ate | std::ios::binary);
    double spectra_mb = static_cast<double>(saved.tellg()) / (1 << 20);
    std::printf("merge       two sorts of %.1f MiB of spectra (the EE matrix 64 MiB) added in %.3f s%s\n", spectra_mb,
                merge.wall, merge.status ? " (FAILED)" : "");
    std::printf("memory      peak %.1f MiB with one sorter, %.1f MiB in the largest process with two; spectra "
                "%.1f MiB\n",
                one.peak_kb / 1024.0, two.peak_kb / 1024.0, spectra_mb);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
        std::printf("load        %.2f %.2f %.2f (wall times and the speed-up are only sound on an idle machine)\n",
                    load[0], load[1], load[2]);
    bool same = run("cmp -s " + dir + "/sort/spectra.tvk " + dir + "/sort2/spectra.tvk") == 0;
    std::printf("same        the spectra of -j 1 and -j 2 are %s\n", same ? "identical" : "DIFFERENT");
    long counted = listed_total(dir + "/spectra.txt", "e"), matrix = listed_total(dir + "/spectra.txt", "ee");
    std::printf("counted     %ld of %ld hits, %ld of %ld pairs\n", counted, hits, matrix, pairs);
    if (argc <= 2)
        run("rm -rf " + dir);
    return counted == hits && matrix == pairs && same && merge.status == 0 ? 0 : 1;
}
