// dev_read of the yale_tape deliverable: one tape record a block, a 24-byte block header and
// big-endian data words, handed on in host order from after the header. A block whose header
// claims more data than its record holds is counted in badblocks and passed over.
#include <cstdio>
#include <cstring>

#include "korvalis.h"
#include "plugin_trace.h"
#include "tape_handler.h"
#include "tarvikcntl.h"
#include "tarvikstats.h"
#include "yale_block.h"

int yale_tape_read(int stream, char *buffer, int *offset);

namespace {

char record[atl_max_block];

int read_record(int stream)
{
    int n = atlread(stream, record);
    if (n < 0) {
        atlperror(n);
        char text[96];
        std::snprintf(text, sizeof text, "***error: bad block read: stream %d block %d\n", stream, ti[0].block_offset);
        sort_message(text, 0);
        return -1;
    }
    if (n == 0 && trace_above(0))
        std::printf("dev_read: ret=%d\n", n);
    return n;
}

} // namespace

int yale_tape_read(int stream, char *buffer, int *offset)
{
    if (!stream_record(stream) || !ti[0].tape_open)
        return 0;
    for (;;) {
        int n = read_record(stream);
        if (n <= 0)
            return n;
        if (n > yale::max_block_bytes)
            n = yale::max_block_bytes;
        std::memcpy(buffer, record, static_cast<size_t>(n));
        ti[0].block_offset++;
        int length = yale::block_data_length(buffer, n);
        if (length < 0)
            badblocks++;
        if (length <= 0)
            continue; // a record without data ends nothing; the next one is read
        *offset = yale::block_header_bytes;
        if (trace_above(4))
            print_lines(buffer, n);
        if (trace_above(3))
            std::printf("Exiting Yale dev_read() stream %d buffer %p len %d \n", stream, static_cast<void *>(buffer),
                        length);
        return length;
    }
}
