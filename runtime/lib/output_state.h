// The state of the output streams that the event packer (output_streams.cpp) and the file
// series writer (output_files.cpp) share; nothing else includes this header.
#pragma once

#include <cstdint>
#include <string>

#include "output_streams.h"

namespace tarvik::output_detail {

struct stream_state {
    std::string path;
    std::string handler;        // of this stream alone
    output_plugin_api api;      // bound when api.write is set
    bool file_open = false;
    bool file_full = false;     // the next block starts the next file
    int fd = -1;                // the plain file
    int file_index = 0;
    long file_blocks = 0;
    bool failed = false;
    bool told_unnamed = false;
    bool told_too_long = false;
    bool unblocked = false;     // events one after another, for a sort that joins the shares' events
    int *area = nullptr;
    output_stream_totals totals;
};

extern stream_state streams[output_stream_count];
extern int64_t max_file_size;
extern bool any_failure;
extern std::string unblocked_dir;   // set: every named stream is written unblocked into it

inline bool plugin_bound(const stream_state &s)
{
    return s.api.write != nullptr;
}

// Marks the stream failed, says why and stops the sort.
void fail(int k, const std::string &why);
// The stream's next file of its series (file_index), or false with the reason.
bool open_file(int k, std::string &why);
bool close_file(int k, std::string &why);
// Writes one block of events (header and terminator are filled in here) to the stream's file,
// going on in the next file when the last one is full; counts them as written or dropped.
void emit_block(int k, unsigned char *block, size_t event_bytes, long events);

// The events that wait in the stream's area, all written.
void flush_pending(int k);
// One event after those the stream holds, handed over as the sort program's OUTPUT code would.
void append_event(int k, const uint16_t *event, size_t bytes);

// Unblocked streams: the stream's file in unblocked_dir, an event written as it stands, and a
// break (the terminator pair) where a sort writing blocks ends one before it is full.
bool open_unblocked(int k, std::string &why);
void write_unblocked(int k, const void *event, size_t bytes);
void write_unblocked_break(int k);

} // namespace tarvik::output_detail
