// The file level of the unlabelled-tape library. A file is whatever follows the tape's current
// position: opening reads no header and compares no name; reading passes records too short to
// be data and one tape mark, and stops at the second; closing a read rewinds the tape.
#include <cstdio>
#include <cstring>

#include "gsphere_state.h"

namespace {

int always_go_on(void)
{
    return 0;
}

bool is_wildcard(const char *name)
{
    return std::strpbrk(name, "*?-") != nullptr;
}

void set_file(gsphere_stream *s, const char *name, int blen, int rlen)
{
    std::memset(&s->fdata.filename, 0, sizeof s->fdata.filename);
    std::snprintf(s->fdata.filename, sizeof s->fdata.filename, "%s", name);
    s->fdata.blen = blen;
    s->fdata.rlen = rlen;
    s->fdata.format = 'F';
    s->fdata.blocks = 0;
    s->position = 0;
    s->file_open = true;
}

int open_for_reading(gsphere_stream *s, int *blen, int *rlen, int rewind, datarec *record)
{
    if (!s->vol_mounted) {
        if (s->verbose)
            std::fprintf(stderr, "atlopen: volume not mounted\n");
        return -10;
    }
    if (s->file_open) {
        if (s->verbose)
            std::fprintf(stderr, "atlopen: file already open\n");
        return -13;
    }
    if (rewind) {
        if (s->verbose)
            std::fprintf(stderr, "rewinding...\n");
        if (tape_op(&s->tape, tape_rew, 1) < 0) {
            std::fprintf(stderr, "atlopen: %s\n", s->tape.message);
            return -50;
        }
    }
    set_file(s, "run1", atl_gsphere_block, atl_gsphere_block);
    if (s->verbose)
        std::fprintf(stderr, "atlopen: file opened %s\n", atlgetfilename(static_cast<int>(s - atl_stream(1)) + 1));
    if (s->wildcard && record)
        std::snprintf(record->last_file_name, sizeof record->last_file_name, "%.17s", s->fdata.filename);
    *blen = *rlen = atl_gsphere_block;
    return 0;
}

// Blocks are written whole, blen bytes each; a record shorter than the block is padded with
// zeros from the stream's own buffer rather than read past the caller's.
int open_for_writing(gsphere_stream *s, int *blen, int *rlen)
{
    if (!s->vol_mounted)
        return -10;
    if (s->file_open)
        return -13;
    int b = *blen == 0 ? 16384 : *blen;
    int r = *rlen == 0 ? b : *rlen;
    if (b < 1 || b > atl_gsphere_block)
        return -17;
    if (r < 1 || r > b)
        return -16;
    s->just_mounted = false;
    set_file(s, "RUN1", b, r);
    *blen = b;
    *rlen = r;
    return 0;
}

} // namespace

extern "C" int atlopen(int stream, const char *name, int mode, int *blen, int *rlen, int rewind, datarec *record)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    if (!s->bailout)
        s->bailout = always_go_on;
    s->wildcard = name && is_wildcard(name);
    if (mode == 0)
        return open_for_reading(s, blen, rlen, rewind, record);
    if (mode == 1)
        return open_for_writing(s, blen, rlen);
    return 0;
}

extern "C" int atlclose(int stream, int mode, int rewind)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    if (s->verbose)
        std::fprintf(stderr, "atlclose: stream=%d, flag=%d, mode=%d,... sd=%d\n", stream, rewind, mode,
                     s->tape.fd);
    if (mode != 0 && mode != 1) {
        if (s->verbose)
            std::fprintf(stderr, "atlclose: unknown mode %i\n", mode);
        return -22;
    }
    if (!s->file_open) {
        if (s->verbose)
            std::fputs(mode == 1 ? "atlclose: no file open for writing\n" : "atlclose: no file open for reading\n",
                       stderr);
        return -20;
    }
    s->file_open = false;
    int op = mode == 1 ? tape_weof : tape_rew;
    return tape_op(&s->tape, op, 1) < 0 ? -50 : 0;
}

extern "C" int atlread(int stream, char *buffer)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    if (!s->file_open)
        return -42;
    for (int marks = 0;;) {
        int n = tape_read(&s->tape, buffer, s->fdata.rlen);
        if (n > atl_gsphere_short_record)
            return n;
        if (n > 0)
            continue;
        if (n < 0 && n != tape_err_end_of_data) {
            std::fprintf(stderr, ": %s\n", s->tape.message);
            return -40;
        }
        // The end of the recorded data ends the file as a second tape mark does.
        std::fprintf(stderr, "ibytes=0, ntries=%d\n", marks);
        if (n == tape_err_end_of_data || ++marks > 1) {
            std::fprintf(stderr, "atlread returning 0\n");
            return 0;
        }
    }
}

extern "C" int atlwrite(int stream, const char *buffer, int length)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    if (!s->file_open)
        return -32;
    if (length < 1 || length > s->fdata.blen)
        return -30;
    std::memcpy(s->buffer, buffer, static_cast<size_t>(length));
    std::memset(s->buffer + length, 0, static_cast<size_t>(s->fdata.blen - length));
    int n = tape_write(&s->tape, s->buffer, s->fdata.blen);
    if (n < 0) {
        if (s->verbose)
            std::fprintf(stderr, "atlwrite: %s\n", s->tape.message);
        return -31;
    }
    if (n == 0)
        return 0;
    s->fdata.blocks++;
    return s->fdata.blen;
}

extern "C" int atlrewind(int stream, int flag)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    if (flag != 0)
        return -60;
    if (!s->file_open)
        return -61;
    // The first file of an unlabelled tape has no tape mark before it: its start is the tape's.
    int rc = tape_op(&s->tape, tape_bsfm, 1);
    if (rc == tape_err_bot)
        rc = tape_op(&s->tape, tape_rew, 1);
    if (rc < 0) {
        if (s->verbose)
            std::fprintf(stderr, "atlrewind: %s\n", s->tape.message);
        return -62;
    }
    s->fdata.blocks = 0;
    return 0;
}

// Records are skipped one at a time, so that the count is exact when a tape mark is met: one mark
// is passed and the skipping goes on; a second in a row, or the end of the data, stops it.
extern "C" int atlskip(int stream, int n)
{
    gsphere_stream *s = atl_stream(stream);
    if (!s)
        return -81;
    if (n < 0)
        return -70;
    if (n == 0)
        return 0;
    if (!s->file_open)
        return -71;
    int skipped = 0;
    bool after_mark = false;
    while (skipped < n) {
        int rc = tape_op(&s->tape, tape_fsr, 1);
        if (rc == 0) {
            skipped++;
            after_mark = false;
            continue;
        }
        if (rc == tape_err_end_of_data || (rc == tape_err_mark && after_mark))
            break;
        if (rc != tape_err_mark) {
            if (s->verbose)
                std::fprintf(stderr, "atlskip: %s\n", s->tape.message);
            return -73;
        }
        after_mark = true;
    }
    s->fdata.blocks += skipped;
    return skipped;
}
