#include "tape_handler.h"

#include <cstdio>
#include <cstring>

#include "cf_path.h"
#include "korvalis.h"
#include "plugin_trace.h"
#include "tape_mount.h"
#include "tarvikcntl.h"

tape_struct ti[1];
int nerrs;
int trace;

namespace {

// The library's flags for close and dismount.
constexpr int read_mode = 0;
constexpr int rewind_after = 1;

tape_struct &state()
{
    return ti[0];
}

int input_trace()
{
    return sort_cntl ? sort_cntl->input_trace : 0;
}

// A fixed field of the record as a string: its text up to the first zero, never past the field.
template <size_t N>
void field_text(char (&out)[N], const char *field, size_t size)
{
    size_t n = strnlen(field, size < N ? size : N - 1);
    std::memcpy(out, field, n);
    out[n] = '\0';
}

void close_open_file(int stream, int rewind)
{
    if (state().tape_open)
        atlclose(stream, read_mode, rewind);
    state().tape_open = 0;
}

// A new volume: the old one leaves the drive and the new one is waited for.
int change_volume(int stream, const char *volume, const char *device)
{
    tape_struct &t = state();
    close_open_file(stream, rewind_after);
    if (t.current_vol_name[0])
        atldismount(stream, 0, 1);
    t.current_vol_name[0] = '\0';
    if (mount_for_reading(stream, volume, device) != 0)
        return -1;
    // Known as mounted at once, so that a file that fails to open is not followed by a second
    // mount of a drive the library still holds.
    field_text(t.current_vol_name, volume, std::strlen(volume));
    t.rewind_mode = 1;
    return 0;
}

int open_file(int stream, datarec *record, const char *volume)
{
    tape_struct &t = state();
    int r = atlopen(stream, t.current_file_name, read_mode, &t.blocklen, &t.reclen, t.rewind_mode, record);
    if (r < 0) {
        atlperror(r);
        std::printf("Input stream %d: Unable to read tape %s, file %s\n", stream, volume, t.current_file_name);
        // The search left the tape at the end of the volume (or rewound it): the next file is
        // searched for from the start.
        t.rewind_mode = 1;
        return r == -11 ? -2 : -1;
    }
    // Files opened after the first go on in tape order, without a rewind.
    t.rewind_mode = 0;
    const char *name = atlgetfilename(stream);
    std::snprintf(record->last_file_name, sizeof record->last_file_name, "%s", name ? name : "");
    return 0;
}

// The library's answers to a skip that it cannot do.
constexpr int skip_not_fixed = -72;
constexpr int skip_failed = -73;

// Skips n records: the library spaces over the blocks of a fixed-format file; the records of a
// variable-format file, packed into blocks, are read and dropped. A file that ends first fails.
int skip_records(int stream, int n)
{
    int r = atlskip(stream, n);
    if (r != skip_not_fixed)
        return r;
    static char dropped[atl_max_block];
    for (int k = 0; k < n; k++) {
        int got = atlread(stream, dropped);
        if (got <= 0)
            return got < 0 ? got : skip_failed;
    }
    return n;
}

} // namespace

datarec *stream_record(int stream)
{
    if (!sort_cntl || stream != 1)
        return nullptr;
    return const_cast<datarec *>(&sort_cntl->input[stream - 1].data_record);
}

int intape_open(int stream)
{
    datarec *record = stream_record(stream);
    if (!record)
        return -1;
    tape_struct &t = state();
    char volume[sizeof record->vol_name + 1], device[sizeof sort_cntl->input[0].device + 1];
    field_text(volume, record->vol_name, sizeof record->vol_name);
    field_text(device, const_cast<const char *>(sort_cntl->input[stream - 1].device), sizeof device - 1);
    if (trace_above(1))
        std::printf("new vol_name='%s', file_name=%.200s\n", volume, record->file_name);
    if (std::strcmp(volume, t.current_vol_name) != 0) {
        if (change_volume(stream, volume, device) != 0)
            return -1;
    } else {
        close_open_file(stream, 0);
    }
    field_text(t.current_file_name, record->file_name, sizeof record->file_name);
    int r = open_file(stream, record, volume);
    if (r != 0)
        return r;
    if (trace_above(1))
        std::printf("[Input stream %d: tape %s positioned at file %.17s]\n", stream, volume, record->last_file_name);
    return 0;
}

int skip_to_block(int stream, int nthblock)
{
    tape_struct &t = state();
    if (trace)
        std::printf(">>>skip_to_block(%d) on stream %d;\n", nthblock, stream);
    int r = skip_records(stream, nthblock - 1);
    char text[400];
    const char *at_block = r == 0 ? ": at block" : "";
    if (r <= 0) {
        if (r < 0)
            atlperror(r);
        std::snprintf(text, sizeof text, "***error: Stream %d, skipping to block %d for file %s on tape %s%s\n", stream,
                      nthblock, t.current_file_name, t.current_vol_name, at_block);
        sort_message(text, 1);
        // Reading on from where the tape stands would sort blocks outside the range asked for.
        return r < 0 ? -1 : 0;
    }
    if (trace)
        std::printf("[file %s positioned at block %d on tape %s]\n", t.current_file_name, nthblock, t.current_vol_name);
    std::snprintf(text, sizeof text, "***Skipping to block %d for file %s on tape %s\n", nthblock, t.current_file_name,
                  t.current_vol_name);
    sort_message(text, 0);
    return 0;
}

// Back to the first block of the open file: the library steps back to the start of its data. (An
// open of the same file would be refused while it is open, and would search the whole volume.)
int rewind_file(int stream)
{
    int r = atlrewind(stream, 0);
    if (r >= 0)
        return 0;
    atlperror(r);
    char text[80];
    std::snprintf(text, sizeof text, ">>>error: unable to rewind tape on stream %d\n", stream);
    sort_message(text, 1);
    return -1;
}

int tape_handler_init()
{
    if (trace_above(1))
        std::printf("Entering input_handler_init()...\n");
    char text[160];
    if (!build_cf_file(basedir)) {
        std::snprintf(text, sizeof text, "%s Tape handler: configuration path too long (at most %d characters)\n",
                      variant, cf_file_size - 1);
        sort_message(text, 1);
    }
    state() = {};
    atl_set_bailout_status_routine(1, atl_get_bailout_status);
    input_handler_type = TAPE_HANDLER;
    input_deferred_close = 1;
    std::snprintf(text, sizeof text, "Input: Starting %s Tape handler ...\n", variant);
    sort_message(text, 0);
    return 1;
}

int tape_handler_open(int stream)
{
    if (trace_above(1))
        std::printf("calling intape_open() stream %d ...\n", stream);
    atlverbose(stream, input_trace());
    int r = intape_open(stream);
    if (r < 0) {
        std::printf("Exiting intape_open() stream %d ...error\n", stream);
        return r;
    }
    nerrs = 0;
    state().block_offset = 1;
    state().tape_open = 1;
    if (trace_above(1))
        std::printf("Exiting input_handler_open() stream %d ... OK\n", stream);
    return 0;
}

int tape_handler_close(int stream, int mode)
{
    if (!stream_record(stream) || !state().tape_open)
        return 0;
    if (trace_above(1))
        std::printf("atlclose(%d 0 %d) READ_MODE ...\n", stream, mode);
    close_open_file(stream, mode);
    char text[64];
    std::snprintf(text, sizeof text, "%s stream %d: Closed\n", variant, stream);
    sort_message(text, 0);
    return 0;
}

// Releases the drive; mode 0 mounts the same volume again, so that the tape stays ready.
int tape_handler_flush(int stream, int mode)
{
    if (!stream_record(stream))
        return 0;
    tape_struct &t = state();
    close_open_file(stream, rewind_after);
    if (!t.current_vol_name[0])
        return 0;
    atldismount(stream, 0, mode == 1);
    char device[sizeof sort_cntl->input[0].device + 1];
    field_text(device, const_cast<const char *>(sort_cntl->input[0].device), sizeof device - 1);
    if (mode != 0 || atlmount(stream, t.current_vol_name, device, 0) != 0)
        t.current_vol_name[0] = '\0';
    t.rewind_mode = 1;
    return 0;
}

int tape_handler_setpos(int stream, int blockno)
{
    if (!stream_record(stream) || !state().tape_open)
        return -1;
    trace = input_trace();
    int r = blockno < 2 ? rewind_file(stream) : skip_to_block(stream, blockno);
    if (r == -1)
        return -1;
    state().block_offset = blockno < 2 ? 1 : blockno;
    return 0;
}
