// Stopping the input, from a signal handler or another thread: the sort loop, a read that waits
// and the threads of an input plug-in all look here.
#pragma once

#include <csignal>

namespace tarvik {

// Safe to call from a signal handler: the next get_block() ends the input.
void input_request_stop();
bool input_stopped();
void input_clear_stop();

// The same request as a flag that a read interrupted by the signal checks (open_disc_source).
const volatile std::sig_atomic_t *input_stop_flag();

} // namespace tarvik
