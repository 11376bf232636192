// The input side of the sort loop: the list of run files, the block source being read and the
// counts the summary prints. get_block() of the generated loop comes here.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "setup_files.h"

namespace tarvik {

struct input_totals {
    long blocks = 0;          // blocks handed to the sort
    long filler = 0;
    long bad_blocks = 0;      // corrupt or truncated
    long file_errors = 0;     // files that could not be opened or read
    uint64_t bytes = 0;       // data bytes handed to the sort
};

// DISC entries are sorted; a file name with wildcards is expanded, in name order. Tape entries
// are reported and skipped: this runtime has no tape reader.
void input_configure(const std::vector<run_entry> &runs, int block_length);
const input_totals &input_totals_now();
// The disc files input_configure kept, wildcards expanded.
std::vector<run_entry> input_configured_files();
const std::vector<uint16_t> &input_current_words();

// Safe to call from a signal handler: the next get_block() ends the input.
void input_request_stop();
bool input_stopped();

// The reading errors and refused blocks of the input plug-in, once its threads are joined.
struct plugin_counts;
void input_add_plugin_counts(const plugin_counts &c);

// Called after every block handed to the sort (the sorter's progress line); may be null.
extern void (*input_block_hook)();

} // namespace tarvik
