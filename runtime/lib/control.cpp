// PAUSE, sort refusal and the line report of a crashing sort program.
#include "control.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "live_arena.h"
#include "tarvik-unix.h"

namespace tarvik {
namespace {

bool clearing;
bool local;
bool refused;

// Async-signal-safe pieces of the crash report.
void put(const char *s)
{
    ssize_t r = write(STDERR_FILENO, s, std::strlen(s));
    (void)r;
}

void put_number(long n)
{
    char digits[24];
    int i = sizeof digits - 1;
    digits[i] = '\0';
    bool negative = n < 0;
    unsigned long u = negative ? 0ul - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do {
        digits[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u && i > 1);
    if (negative)
        digits[--i] = '-';
    put(digits + i);
}

const char *signal_name(int sig)
{
    switch (sig) {
    case SIGFPE: return "an arithmetic error (SIGFPE; an integer division by zero?)";
    case SIGSEGV: return "a bad memory access (SIGSEGV)";
    case SIGBUS: return "a bad memory access (SIGBUS)";
    default: return "an illegal instruction (SIGILL)";
    }
}

constexpr int crash_signals[] = {SIGSEGV, SIGFPE, SIGBUS, SIGILL};
struct sigaction before[sizeof crash_signals / sizeof crash_signals[0]];

// The file of the commands running now: the generated code names the program itself "sortfile".
const char *source_name()
{
    linenumber_file[TVK_LINENUMBER_FILE_LENGTH - 1] = '\0';
    if (!linenumber_file[0] || std::strcmp(linenumber_file, "sortfile") == 0)
        return "the sort program";
    return linenumber_file;
}

// The handler that was there before (the default, or a sanitizer's) is put back on entry, so
// returning re-runs the faulting instruction and that handler ends the process; a signal that
// another process sent is sent again, as there is no instruction to re-run.
void crash_report(int sig, siginfo_t *info, void *)
{
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; i++)
        if (crash_signals[i] == sig)
            sigaction(sig, &before[i], nullptr);
    put("sorter: the sort stopped on ");
    put(signal_name(sig));
    if (linenumber > 0) {
        put(" in the commands of line ");
        put_number(linenumber);
        put(" of ");
        put(source_name());
    }
    put("; the spectra of this sort are not saved\n");
    live_arena_set_state(live_crashed);
    if (info == nullptr || info->si_code <= 0)
        raise(sig);
}

} // namespace

void set_clearing_sort(bool clear)
{
    clearing = clear;
}

bool clearing_sort()
{
    return clearing;
}

void set_local_cube(bool l)
{
    local = l;
}

bool local_cube()
{
    return local;
}

void refuse_sort(const std::string &why)
{
    sort_message((why + "; nothing sorted").c_str(), 1);
    refused = true;
}

bool sort_refused()
{
    return refused;
}

void report_crashes_with_line()
{
    struct sigaction sa {};
    sa.sa_sigaction = crash_report;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < sizeof crash_signals / sizeof crash_signals[0]; i++)
        sigaction(crash_signals[i], &sa, &before[i]);
}

} // namespace tarvik

extern "C" void event_pause(void)
{
    // A batch sort (standard input not a terminal) never waits.
    if (!isatty(STDIN_FILENO))
        return;
    std::fprintf(stderr, "sorter: paused at line %d of %s; press Return to go on ", linenumber,
                 tarvik::source_name());
    std::fflush(stderr);
    int c;
    while ((c = std::getchar()) != EOF && c != '\n') {
    }
    clearerr(stdin);
}
