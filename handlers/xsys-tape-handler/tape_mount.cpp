/*
 * Mounts a volume for reading, retrying while the library answers -2 with errno EIO, with waits
 * set by the deliverable and the environment. mount_for_reading sets the library's verbosity for
 * the wait and runs the retry loop. It then restores the stream's trace level before it reports
 * the outcome. The loop stops on any other mount result, after the allowed retries, or when the
 * run state or bail-out status gives up.
 */
#include "tape_mount.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "korvalis.h"
#include "plugin_trace.h"
#include "tarvikcntl.h"

namespace {

long setting(const char *name, long fallback, long most)
{
    const char *v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char *end;
    long n = std::strtol(v, &end, 10);
    // Trailing characters, a negative value or a value above most fall back: with most 3600, "90"
    // gives 90, while "90s" and "5000" give the fallback.
    return *end || n < 0 || n > most ? fallback : n;
}

// The host stops the wait when the sort is stopped or its run state says so.
bool waiting_given_up()
{
    return input_run_state == 1 || input_run_state == 6 || atl_get_bailout_status() != 0;
}

void log_error(const char *text)
{
    sort_message(text, 1);
}

int trace_level()
{
    return sort_cntl ? sort_cntl->input_trace : 0;
}

// -2 with EIO: the drive has no tape on line yet. Returns the mount's last result, or 1 when the
// wait was given up (with its message).
int mount_with_retries(int stream, const char *volume, const char *device)
{
    mount_waits w = mount_waits_now();
    char text[160];
    for (long tries = 0;; tries++) {
        errno = 0;
        int r = atlmount(stream, volume, device, 0);
        if (r != -2 || errno != EIO)
            return r;
        if (tries >= w.retries) {
            std::snprintf(text, sizeof text, "Input stream %d: Opening tape device...too many retries\n", stream);
            log_error(text);
            return 1;
        }
        // The first wait is w.first and each later one w.later; the give-up check follows each
        // wait, so a stop is seen at most one wait late.
        wait_abit(0, tries == 0 ? w.first : w.later);
        if (waiting_given_up()) {
            std::snprintf(text, sizeof text, "Input stream %d: gave up waiting for tape %s on drive %s\n", stream,
                          volume, device);
            log_error(text);
            return 1;
        }
    }
}

} // namespace

mount_waits mount_waits_of(const char *deliverable)
{
    mount_waits w;
    if (std::strcmp(deliverable, "Yale") == 0) {
        w.first = w.later = 60;
        w.verbosity = 0;
    } else if (std::strcmp(deliverable, "Gammasphere") == 0) {
        w.later = 60;
        w.verbosity = 0;
    }
    return w;
}

mount_waits mount_waits_now()
{
    mount_waits w = mount_waits_of(variant);
    long wait = setting("TARVIK_TAPE_WAIT", -1, 3600);
    if (wait >= 0)
        w.first = w.later = static_cast<int>(wait);
    // The default is its own upper bound, so the count can only be lowered, and a larger or
    // malformed value keeps the default.
    w.retries = setting("TARVIK_TAPE_RETRIES", w.retries, w.retries);
    return w;
}

int mount_for_reading(int stream, const char *volume, const char *device)
{
    std::printf("Input stream %d: Waiting for tape %s on drive %s ...\n", stream, volume, device);
    atlverbose(stream, mount_waits_now().verbosity);
    int r = mount_with_retries(stream, volume, device);
    // errno is saved before the next library call, so that perror reports the mount's own error.
    int mount_errno = errno;
    atlverbose(stream, trace_level());
    if (r == 1)
        return -1;
    if (r == -2) {
        errno = mount_errno;
        std::perror("Opening tape device");
        return -1;
    }
    if (r < 0) {
        atlperror(r);
        std::printf("Input stream %d: Unable to mount tape %s\n", stream, volume);
        return -1;
    }
    std::printf("Input stream %d: Tape mounted successfully\n", stream);
    return 0;
}
