// The sorter's output streams 1..4: the blocks the generated OUTPUT code fills (outptr, outend,
// outhwm), handed over with put_block and written to a numbered series of files, as plain Eurogam
// blocks or through an output plug-in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "plugin_loader.h"

namespace tarvik {

constexpr int output_stream_count = 4;
constexpr int output_block_length = 16384;            // bytes of one block, header included
constexpr int64_t default_output_file_size = int64_t(1) << 31;   // 2 GiB

// Before output_streams_open: stream k (1..4) writes to the series of files that starts with path.
void set_output_path(int stream, const std::string &path);
// Stream k's blocks go through the output plug-in of that name; stream 0 names the plug-in of
// every stream that has none of its own.
void set_output_handler(int stream, const std::string &name);
// A plug-in whose entry points the program holds already (tests).
void set_output_plugin(int stream, const output_plugin_api &api);
// A share of a sort cut into several: every named stream writes its events unblocked to
// DIR/stream-K (no plug-in, no series), and output_join_unblocked writes the shares' events in
// their order as one sort would have.
void set_output_unblocked(const std::string &dir);
std::string unblocked_output_file(const std::string &dir, int stream);
// After output_streams_open: the events the shares in `dirs` wrote, in order, to the named
// streams; false (said why) when one cannot be read or is damaged.
bool output_join_unblocked(const std::vector<std::string> &dirs);
// The largest size of one file of a series; the next block goes to the next file.
void set_output_max_file_size(int64_t bytes);

bool output_stream_named(int stream);
const std::string &output_path(int stream);
bool output_stream_uses_plugin(int stream);
// The first stream given a plug-in but no file, 0 when none; -1 when the plug-in of every stream
// is given and no stream has a file.
int output_handler_without_file();

// The file of a series after n full ones: FILE, FILE.001, FILE.002, ...
std::string output_series_name(const std::string &path, int n);

// Points every stream at its first block, loads the plug-ins and opens the first file of every
// named stream; false (with the reason) when one cannot be opened: then nothing may be sorted.
bool output_streams_open(std::string &error);
// Writes the events that wait in each stream's block and closes the files; false when a write or
// a close failed (reported as it happened).
bool output_streams_close();
// The events of a block of Eurogam data (up to its terminator) to stream k, as OUTPUT would
// write them; false once the stream has failed.
bool output_write_events(int stream, const uint16_t *words, size_t n);
// A file of a stream could not be written or opened: the sort stops.
bool output_failed();

struct output_stream_totals {
    bool named = false;
    std::string handler;            // empty: plain blocks
    long events = 0;                // events written
    long blocks = 0;
    long dropped = 0;               // events not written: no file, too long for a block, after a failure
    std::vector<std::string> files;
};
const output_stream_totals &output_totals(int stream);
// One summary line per stream that is named or had events for it.
std::vector<std::string> output_summary_lines();

// Back to the state before any option (tests).
void output_streams_reset();

} // namespace tarvik
