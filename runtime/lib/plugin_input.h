// Input through a plug-in: per input stream a reading thread fills a small ring of host buffers
// through input_handler_read, and a translating thread turns their events into Eurogam output
// areas through eurogam_translator, which pulls the blocks with input_get_next_block. The sort
// loop takes the output areas one at a time from the block source open_plugin_source makes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "block_reader.h"
#include "plugin_loader.h"

namespace tarvik {

struct plugin_file {
    std::string path;
    long first = 0, last = 0;   // blocks to sort, counted from 1; 0: from the start, to the end
};

struct plugin_settings {
    int block_length = 0;       // > 0: sent to the plug-in with the block-length command
    int input_trace = 0;
};

// One translated output area for the sort loop: whole events and the terminator pair.
struct plugin_area {
    std::vector<uint16_t> words;
    int runfile = 0;            // 1-based file and block of the last input block it used
    long block = 0;
    long input_blocks = 0;      // input blocks taken up since the previous area
    uint64_t input_bytes = 0;
};

struct plugin_counts {
    long blocks = 0;            // input blocks handed to the translator
    uint64_t bytes = 0;
    long file_errors = 0;       // files that failed to open, position or read
    long bad_blocks = 0;        // reads the host refused (offset or length outside the buffer)
};

// Calls init and translator init, then starts the threads over the files; false with a message
// in error when nothing can be sorted.
bool plugin_input_start(const input_plugin_api &api, const std::vector<plugin_file> &files,
                        const plugin_settings &settings, std::string &error);

// The next output area; false at the end of the input (or once the sort is stopped).
bool plugin_input_next(plugin_area &area);

// Stops and joins the threads; the counts are final afterwards. Safe to call more than once.
void plugin_input_finish();
plugin_counts plugin_input_counts();

// The blocks the plug-in says it skipped (an on-line source overtaken by its writer); 0 when it
// does not count them or no plug-in reads.
unsigned long long plugin_input_skipped();

// The threads started as by plugin_input_start, as a block source over all the files: each of
// its blocks is an output area, standing for the input blocks it used; finishing it stops the
// threads. Null with a message in error when nothing can be sorted.
std::unique_ptr<block_source> open_plugin_source(const input_plugin_api &api, const std::vector<plugin_file> &files,
                                                 const plugin_settings &settings, std::string &error);

} // namespace tarvik
