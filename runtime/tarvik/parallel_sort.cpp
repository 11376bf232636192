#include "parallel_sort.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "carried_words.h"
#include "cube_shares.h"
#include "directory_lock.h"
#include "file_io.h"
#include "live_spectra.h"
#include "input_share.h"
#include "setup_files.h"
#include "sort_summary.h"
#include "mapinfo.h"
#include "saved_arrays.h"
#include "spectra_file.h"
#include "worker_progress.h"

namespace tarvik {
namespace {

constexpr int usage_status = 2;
constexpr long long large_file_bytes = 64ll << 20;   // a file worth cutting on its own
constexpr long long input_per_spectra_byte = 16;      // input that makes more sorters worth it
const char *const work_name = ".tarvik-work";

bool has_option(const args &options, const std::string &a, const std::string &b = "")
{
    for (const std::string &s : options)
        if (s == a || (!b.empty() && s == b) || s.compare(0, a.size() + 1, a + "=") == 0)
            return true;
    return false;
}

bool starts_with(const std::string &s, const char *prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The sort program draws its gain-matching sample from the start of the whole run.
bool has_autogain(const std::string &dir)
{
    std::ifstream in(dir + "/cdata.sort");
    for (std::string line; std::getline(in, line);) {
        int n;
        if (std::sscanf(line.c_str(), "int autogain_period = %d;", &n) == 1 && n != 0)
            return true;
    }
    return false;
}

// The state the program leaves at the end of the sort besides its spectra and its arrays,
// named for the message; "" when none. A gain array holds the program's last values, which no
// sum of the shares' values gives. (The EXEC sym4d hypercube is counts: the shares' cubes are
// added, cube_shares.h.)
std::string state_in_line(const std::string &line)
{
    if (line.find("writegainarray(") != std::string::npos)
        return "a gain array (writegainarray), whose last values one sorter must write";
    return "";
}

std::string state_written(const std::string &dir)
{
    for (const char *file : {"/ccode.sort", "/cdata.sort"}) {
        std::ifstream in(dir + file);
        for (std::string line; std::getline(in, line);)
            if (std::string s = state_in_line(line); !s.empty())
                return s;
    }
    return "";
}

bool copy_whole(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    std::vector<char> buf(1 << 16);
    while (in && out) {
        in.read(buf.data(), std::streamsize(buf.size()));
        out.write(buf.data(), in.gcount());
    }
    out.close();
    return in.eof() && !out.fail();
}

// The files a worker must not share with DIR: its spectra and lock, what the build left, and
// the name its share of the hypercube takes (it starts empty; DIR's is added at the end).
bool worker_skips(const std::string &name, const std::string &cube)
{
    return name == spectra_file_name || starts_with(name, "spectra.tvk.") || name == lock_file_name ||
           name == start_arrays_name ||
           name == "sorter" || name == "sorter.c" || name == "cc-messages.txt" || name == cube;
}

// The sorter takes runinfo's disc files relative to its directory: a worker's copy names them
// from DIR, the rest of every line as it stands.
bool resolve_runinfo(const std::string &dir, const std::string &worker, std::string &why)
{
    std::ifstream in(dir + "/runinfo");
    if (!in)
        return true;
    std::ofstream out(worker + "/runinfo", std::ios::trunc);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string volume, file;
        if (fields >> volume >> file && volume == "DISC" && file[0] != '/') {
            size_t at = line.find(file, line.find(volume) + volume.size());
            line.replace(at, file.size(), dir + "/" + file);
        }
        out << line << "\n";
    }
    out.close();
    if (out.fail())
        why = "cannot write " + worker + "/runinfo";
    return !out.fail();
}

std::string text_of(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct worker {
    std::string dir;
    pid_t pid = -1;
    int status = -1;
};

pid_t spawn(const args &argv, const worker &w)
{
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    int out = open((w.dir + "/summary.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((w.dir + "/messages.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(w.dir.c_str()) != 0)
        _exit(127);
    std::vector<char *> v;
    for (const std::string &s : argv)
        v.push_back(const_cast<char *>(s.c_str()));
    v.push_back(nullptr);
    execv(v[0], v.data());
    std::fprintf(stderr, "tarvik: cannot run %s: %s\n", v[0], std::strerror(errno));
    _exit(127);
}

// The workers' pids for the signal handler: a sort stopped by a signal stops every worker, and
// the workers' failure then leaves DIR's spectra as they were.
constexpr int most_workers = 1024;
volatile pid_t worker_pids[most_workers];
volatile sig_atomic_t worker_count;

void stop_workers(int)
{
    for (sig_atomic_t i = 0; i < worker_count; i++)
        if (worker_pids[i] > 0)
            kill(worker_pids[i], SIGTERM);
}

void forward_signals()
{
    struct sigaction sa {};
    sa.sa_handler = stop_workers;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int status_of(int raw)
{
    return WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
}

// Waits for every worker; the first that fails stops the others (they save nothing that
// counts). The index of the first failure, or -1.
int wait_all(std::vector<worker> &workers)
{
    int failed = -1;
    size_t started = 0;
    for (size_t i = 0; i < workers.size(); i++) {
        if (workers[i].pid > 0) {
            started++;
        } else if (failed < 0) {
            failed = static_cast<int>(i);   // could not be started
            workers[i].status = 127;
        }
    }
    if (failed >= 0)
        for (const worker &w : workers)
            if (w.pid > 0)
                kill(w.pid, SIGTERM);
    for (size_t left = started; left > 0;) {
        int raw;
        pid_t pid = waitpid(-1, &raw, 0);
        if (pid < 0 && errno == EINTR)
            continue;
        if (pid < 0)
            break;
        for (size_t i = 0; i < workers.size(); i++) {
            if (workers[i].pid != pid)
                continue;
            workers[i].status = status_of(raw);
            left--;
            if (workers[i].status != 0 && failed < 0) {
                failed = static_cast<int>(i);
                for (const worker &w : workers)
                    if (w.status < 0 && w.pid > 0)
                        kill(w.pid, SIGTERM);
            }
        }
    }
    return failed;
}

constexpr size_t page_bytes = 4096;
constexpr size_t stretch_bytes = size_t(1) << 20;

// Pages of a worker's live file that have been read leave this process's memory (the counts
// stay in the file), so that it holds the sum and a stretch of one worker at a time.
void release(const unsigned char *from, size_t bytes)
{
    uintptr_t start = (reinterpret_cast<uintptr_t>(from) + page_bytes - 1) & ~uintptr_t(page_bytes - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(from) + bytes) & ~uintptr_t(page_bytes - 1);
    if (end > start)
        madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
}

bool all_zero(const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, p + i, n - i < 8 ? n - i : 8);
        if (w)
            return false;
    }
    return true;
}

// Adds `from` into `into` a page at a time, skipping pages with no count: most of a large
// matrix stays empty in a share, and reading a page is much cheaper than adding it.
void add_counted(unsigned char *into, const unsigned char *from, size_t bytes, int precision, bool mapped)
{
    for (size_t at = 0; at < bytes; at += page_bytes) {
        size_t n = bytes - at < page_bytes ? bytes - at : page_bytes;
        if (!all_zero(from + at, n))
            add_channels(into + at, from + at, n / size_t(precision), precision);
        if (mapped && (at + n) % stretch_bytes == 0)
            release(from + at + n - stretch_bytes, stretch_bytes);
    }
    if (mapped)
        release(from, bytes);
}

// The first worker's spectra, copied a stretch at a time.
void copy_stretches(unsigned char *into, const unsigned char *from, size_t bytes, bool mapped)
{
    for (size_t at = 0; at < bytes; at += stretch_bytes) {
        size_t n = bytes - at < stretch_bytes ? bytes - at : stretch_bytes;
        std::memcpy(into + at, from + at, n);
        if (mapped)
            release(from + at, n);
    }
}

// A large spectrum is copied or added by two threads, each taking half: the workers have ended,
// so both cores are free, and the adding is the time a parallel sort takes beyond its sorters.
constexpr size_t two_threads_from = size_t(8) << 20;

std::vector<unsigned char> copied(const unsigned char *from, size_t bytes, bool mapped)
{
    std::vector<unsigned char> out(bytes);
    in_halves(bytes, stretch_bytes, two_threads_from, [&](size_t lo, size_t hi) {
        copy_stretches(out.data() + lo, from + lo, hi - lo, mapped);
    });
    return out;
}

void add_in_halves(unsigned char *into, const unsigned char *from, size_t bytes, int precision, bool mapped)
{
    in_halves(bytes, stretch_bytes, two_threads_from, [&](size_t lo, size_t hi) {
        add_counted(into + lo, from + lo, hi - lo, precision, mapped);
    });
}

// A worker's spectra: its live file, which it leaves finished, else the spectra file it saved
// (without a live file, or with saved spectra its program no longer defines). The first
// worker's are opened for changing: the sum is made in them.
class worker_spectra {
public:
    bool open(const worker &w, bool writable, std::string &why)
    {
        std::string live = w.dir + "/" + live_file_name;
        if (access(live.c_str(), F_OK) == 0) {
            if (!view_.open(live, why, writable))
                return false;
            if (view_.state() != live_finished) {
                why = "worker's " + live + " is not finished";
                return false;
            }
            for (const live_spectrum &s : view_.spectra())
                list_.push_back({&s.def, s.data, view_.writable_data(s), static_cast<size_t>(s.def.space)});
            mapped_ = true;
            return true;
        }
        std::string path = w.dir + "/" + spectra_file_name;
        bool ok = load_spectra_file(path, saved_, why);
        unlink(path.c_str());
        for (stored_spectrum &s : saved_)
            list_.push_back({&s.def, s.data.data(), writable ? s.data.data() : nullptr, s.data.size()});
        return ok;
    }
    struct one {
        const spectrum_def *def;
        const unsigned char *data;
        unsigned char *changeable;   // opened writable
        size_t bytes;
    };
    const std::vector<one> &spectra() const { return list_; }
    bool mapped() const { return mapped_; }   // a live file's pages, which may be released

private:
    bool mapped_ = false;
    live_view view_;
    std::vector<stored_spectrum> saved_;
    std::vector<one> list_;
};

// The workers' spectra added up. Most are added in place into the first worker's counts, pages
// that worker has already touched: no new memory to fault in (on a virtual machine a fresh page
// can cost more than the adding) and no copy. The 1-D memory spectra are copied out instead:
// the hypercube's projections are set in those copies (cube_shares.h).
class worker_sum {
public:
    // Every worker's spectra added into the first one's; false with the reason.
    bool add_all(const std::vector<worker> &workers, std::string &why)
    {
        if (workers.empty() || !start(workers[0], why))
            return false;
        for (size_t i = 1; i < workers.size(); i++)
            if (!add(workers[i], why))
                return false;
        return true;
    }
    std::vector<stored_spectrum> &copies() { return copies_; }
    // Every spectrum, in the first worker's order.
    std::vector<spectrum_ref> refs() const
    {
        std::vector<spectrum_ref> out;
        for (const summed &s : list_)
            out.push_back(s.data ? spectrum_ref{s.def, s.data}
                                 : spectrum_ref{&copies_[s.copy].def, copies_[s.copy].data.data()});
        return out;
    }

private:
    struct summed {
        const spectrum_def *def;
        unsigned char *data;   // in place; null: copies_[copy]
        size_t copy;
        size_t bytes;
    };
    static bool in_place(const worker_spectra::one &s) { return s.changeable && (s.def->type != 0 || s.def->disc); }

    bool start(const worker &w, std::string &why)
    {
        if (!first_.open(w, true, why))
            return false;
        for (const worker_spectra::one &s : first_.spectra()) {
            if (in_place(s)) {
                list_.push_back({s.def, s.changeable, 0, s.bytes});
                continue;
            }
            copies_.push_back({*s.def, copied(s.data, s.bytes, first_.mapped())});
            list_.push_back({s.def, nullptr, copies_.size() - 1, s.bytes});
        }
        return true;
    }
    unsigned char *counts_of(const summed &s) { return s.data ? s.data : copies_[s.copy].data.data(); }

    bool add(const worker &w, std::string &why)
    {
        worker_spectra ws;
        if (!ws.open(w, false, why))
            return false;
        for (const worker_spectra::one &s : ws.spectra()) {
            auto into = std::find_if(list_.begin(), list_.end(),
                                     [&](const summed &t) { return t.def->name == s.def->name; });
            if (into == list_.end() || !into->def->same_shape(*s.def) || into->bytes != s.bytes) {
                why = "the workers' spectrum " + s.def->name + " differs from the first worker's";
                return false;
            }
            add_in_halves(counts_of(*into), s.data, s.bytes, s.def->precision, ws.mapped());
        }
        return true;
    }

    worker_spectra first_;
    std::vector<stored_spectrum> copies_;
    std::vector<summed> list_;
};

void remove_tree(const std::string &path)
{
    run_program({"rm", "-rf", path}, "");
}

void show_messages(const std::vector<worker> &workers)
{
    for (const worker &w : workers)
        std::fputs(text_of(w.dir + "/messages.txt").c_str(), stderr);
}

bool names_outputs(const sort_plan &p)
{
    for (const std::string &s : p.options)
        if (starts_with(s, "-o") || starts_with(s, "--output"))
            return true;
    return false;
}

// -p, or standard error a terminal without -q: tarvik prints the workers' progress as one line.
bool progress_wanted(const sort_plan &p)
{
    return has_option(p.options, "-p") || (isatty(2) && !has_option(p.options, "-q"));
}

args worker_command(const sort_plan &p, const worker &w, int k, int n, bool clear)
{
    args run = {p.dir + "/sorter"};
    run.insert(run.end(), p.options.begin(), p.options.end());
    if (names_outputs(p)) {
        run.push_back("--output-unblocked");
        run.push_back(w.dir);
    }
    if (clear && !has_option(p.options, "-c"))
        run.push_back("-c");
    run.push_back("--no-sync");
    run.push_back("--leave-live");
    run.push_back("--local-cube");
    run.push_back("--share");
    run.push_back(std::to_string(k) + "/" + std::to_string(n));
    run.insert(run.end(), p.files.begin(), p.files.end());
    return run;
}

// The workers' directories under DIR/.tarvik-work, each with the setup files; the first also
// with DIR's saved spectra (a link: the sorter replaces the file, never writes into it), which
// it checks and adds as a sort of DIR would.
bool prepare_workers(const sort_plan &p, std::vector<worker> &workers, int jobs, std::string &why)
{
    std::string work = p.dir + "/" + work_name;
    remove_tree(work);
    if (mkdir(work.c_str(), 0777) != 0) {
        why = "cannot create " + work + ": " + std::strerror(errno);
        return false;
    }
    for (int k = 1; k <= jobs; k++) {
        worker w;
        w.dir = work + "/w" + std::to_string(k);
        if (!make_worker_directory(p.dir, w.dir, why))
            return false;
        workers.push_back(w);
    }
    std::string saved = p.dir + "/" + spectra_file_name;
    if (!has_option(p.options, "-c") && access(saved.c_str(), F_OK) == 0 &&
        link(saved.c_str(), (workers[0].dir + "/" + spectra_file_name).c_str()) != 0 &&
        !copy_whole(saved, workers[0].dir + "/" + spectra_file_name)) {
        why = "cannot copy " + saved + " for the first worker";
        return false;
    }
    return true;
}

// One more sorter writes the workers' output events, in share order, to the output streams as a
// single sort would have written them. Its status (2: nothing written, the spectra stay as they
// were) and its summary lines.
int join_outputs(const sort_plan &p, const std::vector<worker> &workers, std::string &lines)
{
    worker j;
    j.dir = p.dir + "/" + work_name + "/join";
    std::string why;   // it needs only runinfo, for the check that no output file is an input file
    if (mkdir(j.dir.c_str(), 0777) != 0 || !resolve_runinfo(p.dir, j.dir, why)) {
        complain("cannot prepare " + j.dir + (why.empty() ? "" : ": " + why));
        return usage_status;
    }
    args run = {p.dir + "/sorter"};
    run.insert(run.end(), p.options.begin(), p.options.end());
    for (const worker &w : workers) {
        run.push_back("--output-join");
        run.push_back(w.dir);
    }
    run.insert(run.end(), p.files.begin(), p.files.end());
    j.pid = spawn(run, j);
    int raw = 0;
    while (j.pid > 0 && waitpid(j.pid, &raw, 0) < 0 && errno == EINTR) {
    }
    j.status = j.pid > 0 ? status_of(raw) : 127;
    std::fputs(text_of(j.dir + "/messages.txt").c_str(), stderr);
    lines = text_of(j.dir + "/summary.txt");
    return j.status;
}

// The workers' "mapinfo" with their SAVE arrays combined as one sorter leaves them, written to
// `into` when the program has such arrays (`written` then true).
bool write_combined_arrays(const sort_plan &p, const std::vector<worker> &workers, const std::string &into,
                           bool &written, std::string &why)
{
    std::vector<saved_array> arrays;
    if (!saved_arrays_of(text_of(p.dir + "/ccode.sort"), text_of(p.dir + "/cdata.sort"), arrays, why))
        return false;
    if (arrays.empty())
        return true;
    std::string start, combined;
    std::vector<std::string> ends(workers.size());
    std::string first = workers[0].dir + "/" + start_arrays_name;
    if (!read_text_file(first, start)) {
        why = "cannot read " + first;
        return false;
    }
    for (size_t k = 0; k < workers.size(); k++)
        if (!read_text_file(workers[k].dir + "/mapinfo", ends[k])) {
            why = "cannot read the worker's " + workers[k].dir + "/mapinfo";
            return false;
        }
    if (!combine_arrays(arrays, start, ends, combined, why))
        return false;
    std::ofstream out(into, std::ios::trunc);
    out << combined;
    out.close();
    written = true;
    if (out.fail())
        why = "cannot write " + into;
    return !out.fail();
}

int finish_parallel(const sort_plan &p, const std::vector<worker> &workers, double seconds)
{
    std::string output_lines;
    int output_status = names_outputs(p) ? join_outputs(p, workers, output_lines) : 0;
    if (output_status != 0 && output_status != 1) {
        complain("the output streams could not be written (status " + std::to_string(output_status) +
                 "); the spectra of " + p.dir + " are as they were");
        return output_status;
    }
    worker_sum sum;
    std::string why;
    std::vector<spectrum_ref> refs;
    const std::string arrays = p.dir + "/mapinfo", arrays_new = arrays + ".tmp";
    bool has_arrays = false;
    std::vector<std::string> dirs;
    for (const worker &w : workers)
        dirs.push_back(w.dir);
    cube_update cube;
    if (write_combined_arrays(p, workers, arrays_new, has_arrays, why) && sum.add_all(workers, why) &&
        add_share_cubes(p.dir, dirs, !has_option(p.options, "-c"), sum.copies(), cube, why)) {
        refs = sum.refs();
        // the arrays replace DIR's only once the cube and the spectra have
        if (cube.install(why) && save_spectra_file(p.dir + "/" + spectra_file_name, refs, why) &&
            (!has_arrays || std::rename(arrays_new.c_str(), arrays.c_str()) == 0)) {
            cube.keep();
            why.clear();
        } else if (why.empty()) {
            why = "cannot rename " + arrays_new + " to " + arrays + ": " + std::strerror(errno);
        }
    }
    if (has_arrays)
        unlink(arrays_new.c_str());
    if (!why.empty()) {
        complain(why + "; the spectra of " + p.dir + " are as they were");
        return 1;
    }
    if (!cube.saturation().empty()) {
        complain(cube.saturation());
        output_status = output_status ? output_status : 1;
    }
    std::vector<std::string> summaries;
    for (const worker &w : workers)
        summaries.push_back(text_of(w.dir + "/summary.txt"));
    std::fputs(combined_summary(summaries, seconds, refs.size(), output_lines).c_str(), stdout);
    return output_status;
}

} // namespace

std::string why_not_shared(const sort_plan &p)
{
    if (has_option(p.options, "-i"))
        return "an input plug-in reads its files as one stream";
    if (has_autogain(p.dir))
        return "the gain matching takes its sample from the start of the whole run";
    std::string state = state_written(p.dir);
    if (!state.empty())
        return "the program writes " + state;
    std::vector<saved_array> arrays;
    std::string code = text_of(p.dir + "/ccode.sort"), data = text_of(p.dir + "/cdata.sort");
    if (!saved_arrays_of(code, data, arrays, state))
        return state;
    return carried_sortword(code, data);
}

// Bytes of the program's spectra: what every extra sorter loads, saves and has added up.
long long spectra_bytes(const std::string &dir)
{
    std::vector<spectrum_def> defs;
    std::string why;
    long long total = 0;
    if (read_specinfo(dir + "/specinfo", defs, why))
        for (const spectrum_def &d : defs)
            total += d.space;
    return total;
}

int default_jobs(const sort_plan &p)
{
    long cores = sysconf(_SC_NPROCESSORS_ONLN);
    if (cores <= 1 || !why_not_shared(p).empty())
        return 1;
    bool large = false;
    long long input = 0;
    for (const std::string &f : p.files) {
        struct stat st;
        if (stat(f.c_str(), &st) == 0) {
            large = large || st.st_size >= large_file_bytes;
            input += st.st_size;
        }
    }
    // Adding up the sorters' spectra costs about what sorting a few times their size of input
    // does: a short sort into large spectra is quicker with one sorter.
    bool worth_it = input >= input_per_spectra_byte * (spectra_bytes(p.dir) + cube_bytes(p.dir));
    return (p.files.size() > 1 || large) && worth_it ? static_cast<int>(cores) : 1;
}

bool make_worker_directory(const std::string &dir, const std::string &worker, std::string &why)
{
    if (mkdir(worker.c_str(), 0777) != 0 && errno != EEXIST) {
        why = "cannot create " + worker + ": " + std::strerror(errno);
        return false;
    }
    DIR *d = opendir(dir.c_str());
    if (!d) {
        why = "cannot read " + dir + ": " + std::strerror(errno);
        return false;
    }
    bool ok = true;
    program_cube cube;
    std::string cube_name = program_cube_of(dir, cube) ? share_cube_name(cube) : "";
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name, from = dir + "/" + name;
        struct stat st;
        if (worker_skips(name, cube_name) || stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (!copy_whole(from, worker + "/" + name)) {
            why = "cannot copy " + from + " to " + worker;
            ok = false;
            break;
        }
    }
    closedir(d);
    if (ok && !resolve_runinfo(dir, worker, why))
        return false;
    // what the share's arrays count is their end less the values it started from
    std::string arrays = worker + "/mapinfo", start = worker + "/" + start_arrays_name;
    if (ok && access(arrays.c_str(), F_OK) == 0 && !copy_whole(arrays, start)) {
        why = "cannot copy " + arrays + " to " + start;
        return false;
    }
    // a shard directory made again starts new spectra
    unlink((worker + "/" + spectra_file_name).c_str());
    return ok;
}

int parallel_sort(const sort_plan &p, int jobs)
{
    auto started = std::chrono::steady_clock::now();
    directory_lock lock;
    std::string why;
    if (!lock.take(p.dir, why)) {
        complain(why + "; nothing sorted, sort again when it has finished");
        return usage_status;
    }
    if (!has_option(p.options, "-c") && !(why = cube_refusal(p.dir)).empty()) {
        complain(why + "; nothing sorted");
        return usage_status;
    }
    std::vector<worker> workers;
    if (!prepare_workers(p, workers, jobs, why)) {
        complain(why + "; nothing sorted");
        remove_tree(p.dir + "/" + work_name);
        return usage_status;
    }
    forward_signals();
    for (int k = 1; k <= jobs; k++) {
        worker &w = workers[size_t(k - 1)];
        w.pid = spawn(worker_command(p, w, k, jobs, k > 1), w);
        worker_pids[k - 1] = w.pid;
        worker_count = k;
    }
    std::vector<std::string> dirs;
    for (const worker &w : workers)
        dirs.push_back(w.dir);
    if (progress_wanted(p))
        start_worker_progress(dirs);
    int failed = wait_all(workers);
    stop_worker_progress();
    show_messages(workers);
    int status;
    if (failed >= 0) {
        const worker &w = workers[size_t(failed)];
        complain("worker " + std::to_string(failed + 1) + " of " + std::to_string(jobs) + " stopped with status " +
                 std::to_string(w.status) + "; the spectra of " + p.dir + " are as they were");
        status = w.status;
    } else {
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        status = finish_parallel(p, workers, s);
    }
    remove_tree(p.dir + "/" + work_name);
    return status;
}

int shard_sort(const sort_plan &p)
{
    int k, n;
    if (!parse_share(p.shard, k, n)) {
        complain("--shard needs K/N with 1 <= K <= N, not " + p.shard);
        return usage_status;
    }
    std::string into = p.shard_dir.empty() ? p.dir + "/shard-" + std::to_string(k) : absolute(p.shard_dir);
    std::string why;
    if (!make_worker_directory(p.dir, into, why)) {
        complain(why + "; nothing sorted");
        return usage_status;
    }
    args run = {p.dir + "/sorter"};
    run.insert(run.end(), p.options.begin(), p.options.end());
    if (!has_option(p.options, "-c"))
        run.push_back("-c");
    run.push_back("--local-cube");
    run.push_back("--share");
    run.push_back(p.shard);
    run.insert(run.end(), p.files.begin(), p.files.end());
    int status = run_program(run, into);
    return status < 0 ? usage_status : status;
}

} // namespace tarvik
