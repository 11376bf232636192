// Small services of the runtime that the sorter's main drives: the message count and the flush
// hooks.
#pragma once

#include <cstddef>

namespace tarvik {

// Bytes of the local data segment (localdata) that the sort program asked for.
extern size_t localdata_size;

int error_messages();              // sort_message calls with flag 1 so far
void set_quiet_messages(bool quiet); // informational messages are dropped
void run_flush_hooks();

} // namespace tarvik
