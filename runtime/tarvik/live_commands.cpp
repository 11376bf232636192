// The commands for a sort that is running: `tarvik stop DIR` and `tarvik spectra DIR --watch NAME`.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "commands.h"
#include "live_spectra.h"

namespace tarvik {
namespace {

// Written only by on_interrupt and read by the watch loop; volatile sig_atomic_t keeps that
// exchange valid across the signal handler.
volatile std::sig_atomic_t interrupted = 0;

void on_interrupt(int)
{
    interrupted = 1;
}

// The sort counting in DIR: the holder of its lock that is also the process its live file names.
// 0 with a message when there is none.
long running_sort(const std::string &dir)
{
    // Holding the lock is not enough: the live file must name the same process, in the running or
    // starting state, so a merge that holds the directory is never signalled.
    long holder = directory_lock_holder(dir);
    if (holder == 0) {
        complain("stop: no sort is running in " + dir);
        return 0;
    }
    live_view v;
    std::string error;
    bool live = v.open(dir + "/" + live_file_name, error);
    if (!live || v.pid() != holder || (v.state() != live_running && v.state() != live_starting)) {
        complain("stop: " + dir + " is held by process " + std::to_string(holder) +
                 ", which is not a sort counting there (a merge?); nothing stopped");
        return 0;
    }
    return holder;
}

// The whole text must be a number in lo to hi; empty text fails. For example, "60s" and "0" both
// fail when lo is 1.
bool number_option(const std::string &text, long lo, long hi, long &value)
{
    char *end;
    value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == 0 && value >= lo && value <= hi;
}

struct watch_sample {
    bool found = false;
    long long total = 0;
    std::string from;
};

// Copies def.space bytes so that channel_value can read them, and sums space / precision channels.
// For example, space 4096 with precision 4 sums 1024 channels.
long long total_of(const spectrum_def &def, const unsigned char *data)
{
    stored_spectrum s;
    s.def = def;
    s.data.assign(data, data + def.space);
    long long sum = 0;
    for (size_t i = 0; i < s.data.size() / static_cast<size_t>(def.precision); i++)
        sum += channel_value(s, i);
    return sum;
}

// Only the watched spectrum is read from a live file, whatever the size of the others.
bool sample(const std::string &dir, const std::string &name, watch_sample &out, std::string &error)
{
    // A running sort's live file is tried first. Any error text left by that try fails the sample.
    // Otherwise the saved spectra are searched by lower-case name, with the last match winning. A
    // name found nowhere still returns true, with found false, for the caller to report.
    out = {};
    live_view v;
    if (v.open(dir + "/" + live_file_name, error) && v.state() == live_running) {
        if (const live_spectrum *s = v.find(name)) {
            out = {true, total_of(s->def, s->data), "sort process " + std::to_string(v.pid())};
            return true;
        }
    }
    if (!error.empty())
        return false;
    std::vector<stored_spectrum> saved;
    if (!load_spectra_file(dir + "/" + spectra_file_name, saved, error))
        return false;
    std::string want = lower_case(name);
    for (const stored_spectrum &s : saved)
        if (s.def.name == want)
            out = {true, total_of(s.def, s.data.data()), "saved"};
    return true;
}

} // namespace

int stop_command(const args &a)
{
    std::string dir;
    long timeout = 60;
    for (size_t i = 0; i < a.size(); i++) {
        if (help_option(a[i]))
            return help_status;
        // A --timeout value outside 1 to 86400 seconds, or not a number, falls to the error
        // branch, because it starts with '-'.
        if (a[i] == "--timeout" && i + 1 < a.size() && number_option(a[i + 1], 1, 86400, timeout)) {
            i++;
        } else if (a[i][0] == '-' || !dir.empty()) {
            complain("stop needs a sort directory (and --timeout SECONDS): " + a[i]);
            return 2;
        } else {
            dir = a[i];
        }
    }
    if (dir.empty()) {
        complain("stop needs a sort directory");
        return 2;
    }
    long pid = running_sort(dir);
    if (pid == 0)
        return 1;
    // SIGTERM only asks the sort to stop; the loop below waits until it has.
    if (::kill(static_cast<pid_t>(pid), SIGTERM) != 0) {
        complain("stop: cannot signal process " + std::to_string(pid));
        return 1;
    }
    // Stopped once it has saved its spectra and let the directory go.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    // Polls every 20 ms while the same process still holds the lock; no holder, or a different
    // one, ends the wait.
    while (directory_lock_holder(dir) == pid) {
        if (std::chrono::steady_clock::now() > until) {
            complain("stop: the sort (process " + std::to_string(pid) + ") in " + dir + " has not stopped after " +
                     std::to_string(timeout) + " s");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::printf("stopped the sort (process %ld) in %s; its spectra are saved\n", pid, dir.c_str());
    return 0;
}

// "name total +rate/s source" every second, until interrupted or `count` lines are printed.
int watch_command(const std::string &dir, const std::string &name, long count)
{
    // SIGINT and SIGTERM only set the flag here, so the loop ends on its own and main still
    // flushes the standard output.
    struct sigaction sa {};
    sa.sa_handler = on_interrupt;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    long long previous = 0;
    auto next = std::chrono::steady_clock::now();
    for (long n = 0; (count == 0 || n < count) && !interrupted; n++) {
        if (n > 0) {
            // Each deadline is one second after the last one, not after the last sample, so lines
            // keep a one-second beat even when sampling takes time. Sleeping in 20 ms steps
            // notices an interrupt quickly.
            next += std::chrono::seconds(1);
            while (!interrupted && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (interrupted)
                break;
        }
        watch_sample s;
        std::string error;
        if (!sample(dir, name, s, error) || !s.found) {
            complain(error.empty() ? "no spectrum " + name + " in " + dir : error);
            return 1;
        }
        // The rate is the change since the previous line, 0 on the first. For example, totals 1000
        // then 1250 print +250/s.
        std::printf("%s %lld %+lld/s %s\n", lower_case(name).c_str(), s.total, n ? s.total - previous : 0,
                    s.from.c_str());
        // A failed flush, such as to a closed pipe, ends the watch with status 1.
        if (std::fflush(stdout) != 0)
            return 1;
        previous = s.total;
    }
    return 0;
}

} // namespace tarvik
