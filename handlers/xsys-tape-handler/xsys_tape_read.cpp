#include <cstdio>
#include <cstring>

#include "disc_frame.h"
#include "korvalis.h"
#include "plugin_trace.h"
#include "tape_handler.h"
#include "tarvikcntl.h"
#include "xsys_record_reader.h"

namespace {

// A record as the library hands it: up to its largest block, more than a host buffer holds.
char record[atl_max_block];

// One tape record into the host buffer, cut to event_block_length bytes.
int read_record(int stream, char *buffer)
{
    int n = atlread(stream, record);
    if (n < 0) {
        atlperror(n);
        char text[96];
        std::snprintf(text, sizeof text, "***error: bad block read: stream %d block %d\n", stream, ti[0].block_offset);
        sort_message(text, 0);
        return -1;
    }
    if (n == 0) {
        if (trace_above(0))
            std::printf("dev_read: ret=%d\n", n);
        return 0;
    }
    if (n > event_block_length)
        n = event_block_length;
    std::memcpy(buffer, record, static_cast<size_t>(n));
    ti[0].block_offset++;
    return n;
}

} // namespace

int xsys_tape_read(int stream, char *buffer, int *offset)
{
    if (!stream_record(stream) || !ti[0].tape_open)
        return 0;
    return xsys_blocks_read(stream, buffer, offset, read_record, false);
}
