// main() of a sorter: reads the setup files of the sort directory (the current directory),
// loads the saved spectra, runs the generated event loop over the input files and saves the
// spectra. Exit status: 0 sound, 1 the sort ran but input was missing or damaged (or most of a
// file's events were bad), 2 nothing was sorted (bad options or setup, changed spectra), 3 the
// sort ran but the gain matching could not calibrate a group.
#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "autogain.h"
#include "block_reader.h"
#include "control.h"
#include "directory_lock.h"
#include "host_interface.h"
#include "gate_reload.h"
#include "live_arena.h"
#include "online_progress.h"
#include "input_share.h"
#include "output_streams.h"
#include "plugin_input.h"
#include "services.h"
#include "sort_input.h"
#include "specinfo_digest.h"
#include "spectra.h"
#include "spectra_file.h"
#include "tape_drive_option.h"
#include "tarvik-unix.h"
#include "unpack.h"

namespace {

using namespace tarvik;

struct options {
    bool clear = false;
    bool quiet = false;
    bool progress = false;
    int block_length = default_block_length;
    bool block_length_given = false;
    std::string input_plugin;   // empty: the built-in Eurogam disc reader
    std::string basedir;        // of ".tarvik.cf"; empty: the sort directory
    int input_trace = 0;
    std::string drive = default_tape_drive;   // of the tape files
    bool drive_given = false;
    std::string source;         // an on-line plug-in's data server (spysource)
    int source_port = 0;        // and its port (spyport); 0: the plug-in's default
    std::vector<std::string> files;
    bool help = false;
    int share = 0, shares = 0;  // --share K/N: the K-th of N shares of the input blocks
    std::vector<std::string> join;   // --output-join: the shares whose output events are joined
    bool leave_live = false;          // --leave-live: a -j worker leaves its counts in spectra.live
    bool local_cube = false;          // --local-cube: a share keeps its sym4d hypercube here
};

constexpr int min_block_length = 64;

void usage(FILE *to)
{
    std::fputs("usage: sorter [-h] [-c] [-q] [-p] [-b BYTES] [-o K=FILE]... [--output-handler [K=]PLUGIN]...\n"
               "              [--max-file-size BYTES] [--output-trace LEVEL] [-i PLUGIN [-d DIR] [-t LEVEL]\n"
               "              [--drive NAME[=IMAGE]] [--source HOST [--source-port PORT]]] [--share K/N]\n"
               "              [--no-sync] [FILE...]\n"
               "  -h, --help show this usage\n"
               "  -c        clear the saved spectra (and an EXEC sym4d hypercube) instead of\n"
               "            adding to them\n"
               "  -q        no progress and no summary\n"
               "  -p        progress even when standard error is not a terminal\n"
               "  -b BYTES  length of the data blocks on disc (default: as each file shows it)\n"
               "  -o, --output K=FILE\n"
               "            write output stream K (1-4) to FILE (K:FILE too; FILE alone is stream 1);\n"
               "            a stream no -o names writes nothing\n"
               "  --output-handler [K=]PLUGIN\n"
               "            write stream K (without K: every stream) through the output plug-in\n"
               "            PLUGIN (e.g. eurogam_cz_out) instead of as plain blocks\n"
               "  --max-file-size BYTES\n"
               "            largest size of an output file (k, M, G: 1024s; default 2G); the stream\n"
               "            goes on in FILE.001, FILE.002, ...\n"
               "  --output-trace LEVEL\n"
               "            trace level of the output plug-ins\n"
               "  -i PLUGIN read through the input plug-in PLUGIN (e.g. xsys_disc)\n"
               "  -d DIR    the plug-in's base directory, of .tarvik.cf (default: the sort directory)\n"
               "  -t LEVEL  trace level of the input plug-in\n"
               "  --drive NAME[=IMAGE]\n"
               "            the tape drive of the tape files (default st0), read from the tape\n"
               "            image IMAGE if given\n"
               "  --share K/N\n"
               "            sort only the K-th of N shares of the input blocks\n"
               "  --no-sync save the spectra without waiting for the disc (a worker's, added\n"
               "            up at once)\n"
               "  --source HOST, --source-port PORT\n"
               "            the data server of an on-line plug-in (e.g. xsys_net) and its UDP port\n"
               "Without files the entries of runinfo are sorted: the DISC entries, or through a\n"
               "tape input plug-in (e.g. xsys_tape) the tape entries.\n",
               to);
}

// "K=VALUE" or "K:VALUE" gives stream K, -1 when K is not 1..4; a bare VALUE gives stream `bare`.
int stream_of(const char *arg, int bare, const char *&value)
{
    value = arg;
    size_t digits = std::strspn(arg, "0123456789");
    if (digits == 0 || (arg[digits] != '=' && arg[digits] != ':'))
        return bare;
    value = arg + digits + 1;
    return digits == 1 && arg[0] >= '1' && arg[0] <= '4' ? arg[0] - '0' : -1;
}

// BYTES with an optional k, M or G (powers of 1024); 0 when it is not one.
int64_t file_size_of(const char *arg)
{
    char *end;
    long long v = std::strtoll(arg, &end, 10);
    int shift = *end == 'k' || *end == 'K' ? 10 : *end == 'M' ? 20 : *end == 'G' ? 30 : 0;
    if (shift)
        end++;
    if (*end || end == arg || v <= 0 || v > (INT64_MAX >> shift))
        return 0;
    return int64_t(v) << shift;
}

enum long_only {
    opt_output_handler = 256, opt_max_file_size, opt_output_trace, opt_drive, opt_share, opt_no_sync, opt_source,
    opt_source_port, opt_output_unblocked, opt_output_join, opt_leave_live,
    opt_local_cube
};

constexpr size_t spy_source_size = 256;   // the host's spysource
constexpr long max_port = 65535;

bool parse(int argc, char **argv, options &o)
{
    static const struct option long_options[] = {{"help", no_argument, nullptr, 'h'},
                                                 {"output", required_argument, nullptr, 'o'},
                                                 {"output-handler", required_argument, nullptr, opt_output_handler},
                                                 {"max-file-size", required_argument, nullptr, opt_max_file_size},
                                                 {"output-trace", required_argument, nullptr, opt_output_trace},
                                                 {"drive", required_argument, nullptr, opt_drive},
                                                 {"share", required_argument, nullptr, opt_share},
                                                 {"no-sync", no_argument, nullptr, opt_no_sync},
                                                 {"source", required_argument, nullptr, opt_source},
                                                 {"source-port", required_argument, nullptr, opt_source_port},
                                                 {"output-unblocked", required_argument, nullptr, opt_output_unblocked},
                                                 {"output-join", required_argument, nullptr, opt_output_join},
                                                 {"leave-live", no_argument, nullptr, opt_leave_live},
                                                 {"local-cube", no_argument, nullptr, opt_local_cube},
                                                 {}};
    int c;
    while ((c = getopt_long(argc, argv, "hcqpb:o:i:d:t:", long_options, nullptr)) != -1) {
        switch (c) {
        case 'h': o.help = true; return true;
        case 'c': o.clear = true; break;
        case 'q': o.quiet = true; break;
        case 'p': o.progress = true; break;
        case 'b': {
            char *end;
            long v = std::strtol(optarg, &end, 10);
            if (*end || v < min_block_length || v > longest_block_length || v % 2)
                return false;
            o.block_length = static_cast<int>(v);
            o.block_length_given = true;
            break;
        }
        case 'o': {
            const char *file;
            int k = stream_of(optarg, 1, file);
            if (k < 0 || !*file)
                return false;
            set_output_path(k, file);
            break;
        }
        case opt_output_handler: {
            const char *name;
            int k = stream_of(optarg, 0, name);
            if (k < 0 || !*name)
                return false;
            set_output_handler(k, name);
            break;
        }
        case opt_output_trace: {
            char *end;
            long v = std::strtol(optarg, &end, 10);
            if (*end || end == optarg || v < 0 || v > 9)
                return false;
            sort_cntl->output_trace = static_cast<int>(v);
            break;
        }
        case opt_max_file_size:
            if (!file_size_of(optarg))
                return false;
            set_output_max_file_size(file_size_of(optarg));
            break;
        case opt_drive: {
            std::string why;
            if (!choose_tape_drive(optarg, o.drive, why)) {
                std::fprintf(stderr, "sorter: %s\n", why.c_str());
                return false;
            }
            o.drive_given = true;
            break;
        }
        case opt_share:
            if (!parse_share(optarg, o.share, o.shares))
                return false;
            break;
        case opt_no_sync: spectra_file_sync = false; break;
        case opt_source:
            if (std::strlen(optarg) >= spy_source_size)
                return false;
            o.source = optarg;
            break;
        case opt_source_port: {
            char *end;
            long v = std::strtol(optarg, &end, 10);
            if (*end || end == optarg || v < 1 || v > max_port)
                return false;
            o.source_port = static_cast<int>(v);
            break;
        }
        case opt_output_unblocked: set_output_unblocked(optarg); break;
        case opt_output_join: o.join.emplace_back(optarg); break;
        case opt_leave_live: o.leave_live = true; break;
        case opt_local_cube: o.local_cube = true; break;
        case 'i': o.input_plugin = optarg; break;
        case 'd': o.basedir = optarg; break;
        case 't': {
            char *end;
            long v = std::strtol(optarg, &end, 10);
            if (*end || v < 0 || v > 9)
                return false;
            o.input_trace = static_cast<int>(v);
            break;
        }
        default: return false;
        }
    }
    for (int i = optind; i < argc; i++)
        o.files.emplace_back(argv[i]);
    if (o.input_plugin.empty() &&
        (!o.basedir.empty() || o.input_trace || o.drive_given || !o.source.empty() || o.source_port))
        return false;
    if (o.shares && !o.input_plugin.empty())
        return false;   // an input plug-in reads its files as one stream
    if (o.basedir.size() >= 1000)
        return false;
    if (!isatty(2))
        o.progress = o.progress && !o.quiet;
    else
        o.progress = !o.quiet;
    return true;
}

void stop_on_signal(int)
{
    input_request_stop();
}

void error(const std::string &text)
{
    std::fprintf(stderr, "sorter: %s\n", text.c_str());
}

std::vector<stored_spectrum> kept;   // saved spectra that specinfo no longer defines

directory_lock sort_lock;   // held until the sorter exits, past the save of the spectra

bool lock_sort_directory()
{
    char cwd[4096];
    std::string why;
    std::string dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (!sort_lock.take(dir, why)) {
        error(why + "; nothing sorted, sort again when it has finished");
        return false;
    }
    bool adopted;
    long pid;
    if (!settle_live_spectra(dir, adopted, pid, why)) {
        error(why + "; nothing sorted");
        return false;
    }
    if (adopted)
        error("the spectra of the sort (process " + std::to_string(pid) +
              ") that ended without saving them are now in " + spectra_file_name);
    live_arena_enable(dir);
    return true;
}

// Loads specinfo and the saved spectra; false when the sort must not run.
bool setup_spectra(const options &o)
{
    std::vector<spectrum_def> defs;
    std::string why;
    if (!read_specinfo("specinfo", defs, why) || !specinfo_matches_build("specinfo", why) ||
        !spectra_setup(defs, why)) {
        error(why);
        return false;
    }
    if (o.clear)
        return true;
    std::vector<stored_spectrum> saved;
    if (!load_spectra_file(spectra_file_name, saved, why)) {
        error(why + "; move it away or sort with -c to start new spectra");
        return false;
    }
    merge_report r = merge_saved_spectra(saved);
    for (const std::string &n : r.changed)
        error("spectrum " + n + " has changed its size or precision since it was saved");
    if (!r.changed.empty()) {
        error(std::string("nothing sorted; sort with -c to clear the saved spectra, or move ") +
              spectra_file_name + " away");
        return false;
    }
    for (const stored_spectrum &s : r.kept)
        std::fprintf(stderr, "sorter: spectrum %s is no longer defined; it is kept unchanged in %s\n",
                     s.def.name.c_str(), spectra_file_name);
    kept = std::move(r.kept);
    return true;
}

bool save_spectra(std::string &why)
{
    std::vector<spectrum_ref> refs;
    for (const spectrum &s : spectra_all())
        refs.push_back({&s.def, s.data});
    for (const stored_spectrum &s : kept)
        refs.push_back({&s.def, s.data.data()});
    return save_spectra_file(spectra_file_name, refs, why);
}

std::vector<run_entry> inputs(const options &o, bool &ok)
{
    std::vector<run_entry> runs;
    ok = true;
    if (!o.files.empty()) {
        for (const std::string &f : o.files)
            runs.push_back({"DISC", f, 0, 0});
        return runs;
    }
    std::string why;
    if (!read_runinfo("runinfo", runs, why)) {
        error(why);
        ok = false;
    }
    return runs;
}

auto started = std::chrono::steady_clock::now();

double seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

long events_read()
{
    long n = 0;
    for (int i = 0; i < TARVIK_MAX_STREAMS; i++)
        n += stats->events_read1[i];
    return n;
}

void summary(bool saved)
{
    const input_totals &t = input_totals_now();
    double s = seconds();
    std::printf("Blocks read %ld (filler %ld, bad %ld)\n", t.blocks, t.filler, t.bad_blocks);
    std::printf("Events read %ld (bad %d)\n", events_read(), badevents + tarvik::unpack_badevents);
    for (const std::string &line : t.source_lines)
        std::printf("%s\n", line.c_str());
    for (const std::string &line : output_summary_lines())
        std::printf("%s\n", line.c_str());
    std::printf("%.1f MB in %.2f s\n", static_cast<double>(t.bytes) / 1e6, s);
    if (saved)
        std::printf("Spectra written %zu to %s\n", spectra_all().size() + kept.size(), spectra_file_name);
}

// A file most of whose blocks or events were bad is named on the summary even with -q: its data
// or the way it was read is wrong, and the spectra hold little of it. False when there is one.
bool report_bad_files()
{
    bool ok = true;
    for (const file_counts &f : input_totals_now().files) {
        if (!f.mostly_bad())
            continue;
        ok = false;
        if (f.bad_blocks > f.blocks)
            std::printf("Most blocks of %s are bad: %ld good, %ld bad\n", f.name.c_str(), f.blocks, f.bad_blocks);
        else
            std::printf("Most events of %s are bad: %ld good, %ld bad\n", f.name.c_str(), f.events, f.bad_events);
    }
    return ok;
}

// The groups the gain matching could not calibrate are named even with -q: their spectra are
// sorted with the gains they had before. False when there is one.
bool report_autogain_failures()
{
    for (const std::string &f : autogain_failures())
        std::printf("Gain matching failed for %s; its previous gain is kept\n", f.c_str());
    return autogain_failures().empty();
}

// The input plug-in over the configured files, its threads started, as the sort's one source;
// false when it cannot run.
bool start_plugin(const options &o)
{
    std::string dir = o.basedir;
    if (dir.empty()) {
        char cwd[1000];
        dir = getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    std::snprintf(basedir, 1000, "%s", dir.c_str());
    std::snprintf(spysource, spy_source_size, "%s", o.source.c_str());
    spyport = o.source_port;
    input_plugin_api api;
    std::string why;
    if (!load_input_plugin(o.input_plugin, api, why)) {
        error(why);
        return false;
    }
    std::vector<plugin_file> files;
    for (const run_entry &r : input_configured_files())
        files.push_back({r.file, r.first, r.last, r.volume});
    plugin_settings settings;
    settings.block_length = o.block_length_given ? o.block_length : 0;
    settings.input_trace = o.input_trace;
    settings.drive = o.drive;
    std::unique_ptr<block_source> source = open_plugin_source(api, files, settings, why);
    if (!source) {
        error(why);
        return false;
    }
    input_read_through(std::move(source));
    return true;
}

bool same_file(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The file, or a later one of the series that starts with `series` (FILE.001, ...).
bool in_series(const std::string &file, const std::string &series)
{
    if (file == series || same_file(file, series))
        return true;
    size_t n = series.size();
    return file.size() > n + 1 && file.compare(0, n, series) == 0 && file[n] == '.' &&
           file.find_first_not_of("0123456789", n + 1) == std::string::npos;
}

// Opening an output file empties it: one that is an input file, or another stream's file, would
// lose its data. An output plug-in on stream 1 beside an input plug-in is refused too, since
// both keep their open file in the host's discfd[0].
bool outputs_sound(const options &o)
{
    for (int k = 1; k <= output_stream_count; k++) {
        if (!output_stream_named(k))
            continue;
        std::string path = output_path(k);
        for (const run_entry &r : input_configured_files())
            if (r.volume == "DISC" && in_series(r.file, path)) {
                error("output stream " + std::to_string(k) + " names the input file " + r.file +
                      "; nothing sorted");
                return false;
            }
        for (int j = 1; j < k; j++)
            if (output_stream_named(j) && (output_path(j) == path || same_file(output_path(j), path))) {
                error("output streams " + std::to_string(j) + " and " + std::to_string(k) + " both name " + path +
                      "; nothing sorted");
                return false;
            }
    }
    if (int k = output_handler_without_file()) {
        std::string streams = k < 0 ? std::string("the output streams") : "output stream " + std::to_string(k);
        error("an output plug-in is given for " + streams + ", but no file (--output K=FILE)");
        return false;
    }
    if (!o.input_plugin.empty() && output_stream_uses_plugin(1)) {
        error("output stream 1 cannot go through an output plug-in while the input comes through an input "
              "plug-in (both would keep their file in discfd[0]); use stream 2, 3 or 4");
        return false;
    }
    return true;
}

bool open_outputs()
{
    std::string why;
    if (output_streams_open(why))
        return true;
    error(why + "; nothing sorted");
    output_streams_close();
    return false;
}

} // namespace

namespace {

// The output events of a sort cut into shares (each share wrote them unblocked with
// --output-unblocked), written in input order as one sort would write them; nothing is sorted.
int join_outputs(const options &o)
{
    bool ok;
    std::vector<run_entry> runs = inputs(o, ok);
    if (!ok)
        return 2;
    input_configure(runs, 0);
    if (!outputs_sound(o) || !open_outputs())
        return 2;
    bool joined = output_join_unblocked(o.join);
    bool closed = output_streams_close();
    if (!o.quiet)
        for (const std::string &line : output_summary_lines())
            std::printf("%s\n", line.c_str());
    return joined && closed && std::fflush(stdout) == 0 ? 0 : 1;
}

bool progress_wanted;
void show_progress()
{
    const input_totals &t = input_totals_now();
    long events = events_read();
    live_arena_progress(static_cast<uint64_t>(t.blocks), static_cast<uint64_t>(events));
    reload_changed_gate_maps(static_cast<uint64_t>(events));
    if (progress_wanted)
        progress_publish(t.blocks, events, t.bytes);
}
} // namespace

int main(int argc, char **argv)
{
    options o;
    if (!parse(argc, argv, o)) {
        usage(stderr);
        return 2;
    }
    if (o.help) {
        usage(stdout);
        return 0;
    }
    set_quiet_messages(o.quiet);
    if (!o.join.empty())
        return join_outputs(o);
    progress_wanted = o.progress && !o.leave_live;   // a -j worker's progress is tarvik's one line
    input_block_hook = show_progress;
    input_rewind_hook = autogain_rewind_due;
    bool ok;
    std::vector<run_entry> runs = inputs(o, ok);
    if (!ok || !lock_sort_directory() || !setup_spectra(o))
        return 2;
    input_keep_tape_entries(!o.input_plugin.empty());
    input_configure(runs, o.block_length_given ? o.block_length : 0);
    input_tell_layout = o.progress;
    std::string why;
    if (o.shares && !input_share(o.share, o.shares, why)) {
        error(why);
        return 2;
    }
    if (!outputs_sound(o) || (!o.input_plugin.empty() && !start_plugin(o)) || !open_outputs())
        return 2;
    // No SA_RESTART: a read waiting on a pipe returns, and the sort ends with the spectra saved.
    struct sigaction sa {};
    sa.sa_handler = stop_on_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    set_clearing_sort(o.clear);
    set_local_cube(o.local_cube);
    report_crashes_with_line();
    live_arena_set_state(live_running);
    if (progress_wanted)
        progress_start(plugin_input_skipped);
    int ret = event_exec();
    progress_stop();
    input_finish();
    if (sort_refused())
        return 2;   // an EXEC routine's initialisation failed before the first block
    if (ret)
        error("the sort program's initialisation failed (status " + std::to_string(ret) + ")");
    run_flush_hooks();
    bool outputs_ok = output_streams_close();
    // A worker whose counts are all in its live file leaves them there; saved spectra that
    // specinfo no longer defines are only in the spectra file.
    bool left = o.leave_live && kept.empty() && live_arena_leave();
    bool saved = left || save_spectra(why);
    if (!left)
        live_arena_finish(saved);
    if (!saved)
        error(why + (live_arena_active() ? std::string("; the counts stay in ") + live_file_name +
                                               ", and the next sort here saves them"
                                         : std::string()));
    if (input_stopped() && !output_failed())
        error("stopped by a signal; the spectra sorted so far are saved");
    if (!o.quiet)
        summary(saved);
    bool files_ok = report_bad_files();
    bool gains_ok = report_autogain_failures();
    bool summary_ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (!summary_ok)
        error(std::string("cannot write the summary: ") + std::strerror(errno));
    const input_totals &t = input_totals_now();
    if (ret || !saved)
        return 2;
    if (!gains_ok)
        return 3;
    bool input_ok = t.file_errors == 0 && t.bad_blocks == 0 && files_ok && !input_stopped();
    return input_ok && outputs_ok && summary_ok && error_messages() == 0 ? 0 : 1;
}
