#include "tags_block_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "disc_frame.h"
#include "tarvikblocks.h"
#include "tarvikcntl.h"

namespace {

constexpr int header_bytes = sizeof(ts_block_header);
// Without a stated order, a length above this (more than a block holds) marks data left as read.
constexpr uint32_t unstated_order_limit = 0x8000;

uint32_t swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// Brings the data words into our byte order; false for an order the header cannot state.
bool order_data(const ts_block_header &h, char *buffer, int r)
{
    bool swap = false;
    switch (h.DataEndian) {
    case TS_ENDIAN_SAME:
        break;
    case TS_ENDIAN_OPPOSITE:
        swap = true;
        break;
    case TS_ENDIAN_UNSTATED:
        swap = static_cast<uint32_t>(h.nbytes) <= unstated_order_limit;
        break;
    default:
        return false;
    }
    if (swap)
        byteswap(buffer + header_bytes, r / 2, 2);
    return true;
}

// The data that follow the header end at its stated length, in either byte order, when that
// lies within what was read: the rest of a fixed-size block is padding, not events.
int data_length(const ts_block_header &h, int r)
{
    uint32_t raw = static_cast<uint32_t>(h.nbytes);
    if (raw <= static_cast<uint32_t>(r))
        return static_cast<int>(raw);
    if (swap32(raw) <= static_cast<uint32_t>(r))
        return static_cast<int>(swap32(raw));
    return r;
}

int bad_header(int stream)
{
    char text[128];
    std::snprintf(text, sizeof text, "***error: bad header format: stream %d block %d\n", stream, input_blocks_read);
    sort_message(text, 1);
    return -1;
}

} // namespace

// A block that states no data is passed over: a read of 0 bytes would end the run.
int tags_blocks_read(int stream, char *buffer, int *offset)
{
    for (;;) {
        int n = read_disc_block(buffer);
        if (n < header_bytes)
            return n < 0 ? -1 : 0;
        int r = n - header_bytes;
        ts_block_header h;
        std::memcpy(&h, buffer, sizeof h);
        if (!order_data(h, buffer, r))
            return bad_header(stream);
        int length = data_length(h, r);
        if (length == 0)
            continue;
        *offset = header_bytes;
        trace_accepted_block(stream, buffer, n, length);
        return length;
    }
}
