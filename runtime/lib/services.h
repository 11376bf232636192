// Small services of the runtime that the sorter's main drives: the message count, the flush
// hooks and the output streams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik {

// Bytes of the local data segment (localdata) that the sort program asked for.
extern size_t localdata_size;

int error_messages();              // sort_message calls with flag 1 so far
void set_quiet_messages(bool quiet); // informational messages are dropped
void run_flush_hooks();
// TVK_random and TVK_irandom start again from the seed every sort starts with.
void reset_random();

// Output stream k (1..4) writes its blocks to this file; the default is "outputK.eg".
void set_output_path(int stream, const std::string &path);
void output_streams_init();
bool output_streams_close(std::string &error);  // writes what is pending
long output_blocks_written(int stream);

// Writes one block of Eurogam event data (terminator included) to stream k.
bool output_write_block(int stream, const uint16_t *words, size_t nwords);

} // namespace tarvik
