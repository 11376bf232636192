// The input side of the sort loop: the list of run files, the block source being read and the
// counts the summary prints. get_block() of the generated loop comes here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block_reader.h"
#include "input_stop.h"
#include "setup_files.h"

namespace tarvik {

// What one input file gave the sort, or what a source that reads all the files counted itself.
struct file_counts {
    std::string name;
    long blocks = 0, bad_blocks = 0;
    long events = 0, bad_events = 0;
    // More than half of its blocks, or of its events, were bad: the data or its reading is wrong.
    bool mostly_bad() const { return bad_blocks > blocks || bad_events > events; }
};

struct input_totals {
    long blocks = 0;          // blocks handed to the sort
    long filler = 0;
    long bad_blocks = 0;      // corrupt or truncated
    long file_errors = 0;     // files that could not be opened or read
    uint64_t bytes = 0;       // data bytes handed to the sort
    std::vector<std::string> source_lines;   // the sources' own counts, for the summary
    std::vector<file_counts> files;          // in the order they were first read
};

// DISC entries are sorted; a file name with wildcards is expanded, in name order. Tape entries
// are kept for an input plug-in when input_keep_tape_entries(true) came first, else reported
// and skipped: only a tape plug-in reads them.
void input_configure(const std::vector<run_entry> &runs, int block_length);
void input_keep_tape_entries(bool keep);
// A block_length of 0 lets each file show its own (block_layout.h).
// Keeps the k-th (1-based) of n shares of the configured files' blocks (input_share.cpp).
// False with the reason when the files cannot be shared.
bool input_share(int k, int n, std::string &why);
const input_totals &input_totals_now();
// The files input_configure kept, disc wildcards expanded, tape entries as they stand.
std::vector<run_entry> input_configured_files();
const std::vector<uint16_t> &input_current_words();

// The configured files are read through this one source (an input plug-in reads them all)
// instead of a disc reader each.
void input_read_through(std::unique_ptr<block_source> source);

// Reads the run again from its first event, the counts of events started anew: the run files
// from the first, or the blocks kept of a source that cannot be read again (an input plug-in).
// False, with a message, when those were too many to keep.
bool input_rewind();

// Ends the source being read, if any; its own errors and counts are in the totals afterwards.
void input_finish();

// Called after every block handed to the sort (the sorter's progress line); may be null.
extern void (*input_block_hook)();
// Whether the block length a file showed is said when it is opened (with the progress line).
extern bool input_tell_layout;
// Asked before every block, and when the input has ended (true), whether the run must be read
// again from its first event (the autogain sample is done), or will be (the blocks of a source
// that cannot be read again are to be kept); may be null.
enum class rewind_request { none, keep, now };
extern rewind_request (*input_rewind_hook)(bool input_ended);

// Most bytes of blocks kept for reading again: a sample of millions of events is better read
// once than allowed to take the machine's memory.
constexpr size_t most_kept_bytes = size_t(512) << 20;

} // namespace tarvik
