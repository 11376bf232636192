/*
 * Holds the stop request in two forms: a sig_atomic_t for signal handlers and interrupted reads,
 * and an atomic bool that other threads poll.
 */
#include "input_stop.h"

#include <atomic>

namespace tarvik {
namespace {

volatile std::sig_atomic_t stop_requested;
std::atomic<bool> stop_seen{false};   // the same, for other threads

} // namespace

void input_request_stop()
{
    stop_requested = 1;
    stop_seen.store(true);
}

bool input_stopped()
{
    return stop_seen.load();
}

void input_clear_stop()
{
    stop_requested = 0;
    stop_seen.store(false);
}

const volatile std::sig_atomic_t *input_stop_flag()
{
    return &stop_requested;
}

} // namespace tarvik
