// The read modes of the Gammasphere reader. In mode 0 a record is a header of its own and data
// words after headerbytes bytes; only the data are swapped and their byte count is the result.
// A record whose header does not describe data within the record is counted in badblocks and
// passed over, so that nothing beyond the record is swapped or handed on.
#include "gsphere_reads.h"

#include <cstdio>
#include <cstring>

#include "atl_gsphere.h"
#include "tarvikcntl.h"
#include "tarvikstats.h"

int devread;
int modeflags;

namespace {

constexpr int header_words_swapped = 10;
constexpr int dump_bytes = 1024;

bool trace_above(int level)
{
    return sort_cntl != nullptr && sort_cntl->input_trace > level;
}

void dump(const char *buffer, int count)
{
    if (trace_above(4))
        print_lines(buffer, count < dump_bytes ? count : dump_bytes);
}

// One record through the library, with the errors said the same way in every mode.
int read_record(int stream, char *buffer, int *block_offset)
{
    int n = atlread(stream, buffer);
    if (n < 0) {
        atlperror(n);
        char text[96];
        std::snprintf(text, sizeof text, "***error: bad block read: stream %d block %d\n", stream, *block_offset);
        sort_message(text, 0);
        return -1;
    }
    return n > atl_gsphere_block ? atl_gsphere_block : n;
}

int dev_read_prescan(int stream, char *buffer, int *block_offset)
{
    int n = read_record(stream, buffer, block_offset);
    if (n == 0 && trace_above(0))
        std::printf("dev_read_prescan: ret=%d\n", n);
    if (n <= 0)
        return n;
    ++*block_offset;
    if (trace_above(3))
        std::printf("Exiting Gsphere dev_read() stream %d buffer %p len/ret %d \n", stream,
                    static_cast<void *>(buffer), n);
    return n;
}

int dev_read_raw(int stream, char *buffer, int *block_offset)
{
    int n = read_record(stream, buffer, block_offset);
    if (n <= 0)
        return n;
    ++*block_offset;
    if (trace_above(3))
        std::printf("Exiting Gsphere dev_read() stream %d buffer %p len/ret %d\n", stream,
                    static_cast<void *>(buffer), n);
    return n;
}

event_data_record header_of(const char *buffer)
{
    event_data_record h;
    std::memcpy(&h, buffer, sizeof h);
    return h;
}

// The data bytes of a data record, or -1 when its header does not fit the record.
int data_bytes(const event_data_record &h, int count)
{
    int head = h.headerbytes;
    if (head < static_cast<int>(sizeof h) || head > count || head & 1 || h.datawords < 0)
        return -1;
    int bytes = h.datawords * 2;
    return bytes <= count - head ? bytes : -1;
}

// Reads until a data record (type 3); records of types 0-2 end the data, others are passed.
int dev_read_normal(int stream, char *buffer, int *offset, int *block_offset)
{
    for (;;) {
        int n = read_record(stream, buffer, block_offset);
        if (n <= 0)
            return n;
        if (n < static_cast<int>(sizeof(event_data_record))) {
            badblocks++;
            continue;
        }
        byteswap(buffer, header_words_swapped, 2);
        event_data_record h = header_of(buffer);
        if (h.type != gsphere_data_record_type) {
            if (trace_above(1))
                std::printf("Gammasphere tape read record type %d\n", h.type);
            if (h.type >= 0 && h.type < gsphere_data_record_type)
                return 0;
            continue;
        }
        int bytes = data_bytes(h, n);
        if (bytes <= 0) {
            badblocks += bytes < 0;
            continue;
        }
        ++*block_offset;
        if (trace_above(3))
            std::printf("Exiting Gsphere dev_read() stream %d buffer %p len %d ret %d\n", stream,
                        static_cast<void *>(buffer), h.datawords, n);
        byteswap(buffer + h.headerbytes, (n - h.headerbytes) / 2, 2);
        *offset = h.headerbytes;
        modeflags = h.modeflags;
        if (trace_above(3))
            std::printf("modeflags=@%x\n", static_cast<unsigned short>(modeflags));
        dump(buffer, n);
        return bytes;
    }
}

} // namespace

int gsphere_dev_read(int stream, char *buffer, int *offset, int *block_offset)
{
    int n = 0;
    *offset = 0;
    switch (devread) {
    case read_normal: return dev_read_normal(stream, buffer, offset, block_offset);
    case read_raw:
        n = dev_read_raw(stream, buffer, block_offset);
        if (n > 0)
            byteswap(buffer, n / 2, 2);
        return n;
    case read_prescan:
    case read_prescan_swapped:
        n = dev_read_prescan(stream, buffer, block_offset);
        if (n > 0 && devread == read_prescan_swapped)
            byteswap(buffer, n / 2, 2);
        if (n > 0)
            dump(buffer, n);
        return n;
    default: return 0;
    }
}
