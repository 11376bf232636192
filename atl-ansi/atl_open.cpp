// Opening a file on a mounted volume, for reading (found by name, pattern or list) or for
// writing (appended after the last file).
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "atl_stream.h"
#include "file_select.h"

namespace {

int never_bail_out(void)
{
    return 0;
}

// Back to the first file of the volume: rewinds and passes the volume label, so that the next
// open without a rewind reads a file's headers, not VOL1.
int rewind_to_first_file(atl_stream *s)
{
    if (tape_op(&s->info.tape, tape_rew, 0) < 0)
        return -50;
    char volume[8];
    for (int i = 0; i < 9; i++) {
        int n = atl_read_block(s, atl_max_block);
        if (read_vol1(s->block, n, volume) == 0)
            return 0;
        if (n == ansi_label_length && memcmp(s->block, "HDR1", 4) == 0)
            return tape_op(&s->info.tape, tape_bsr, 1) < 0 ? -50 : 0;
        if (n < 0 && n != tape_err_too_long)
            break;
    }
    return -50;
}

// Whether the file just read from the headers is the one wanted: 1, 0, or -1 when a list ran out.
int file_wanted(atl_stream *s, int stream, const char *name, datarec *record)
{
    if (s->wildcard) {
        const char *file = atlgetfilename(stream);
        // Without a run-file record there is no list to work through: one pattern.
        return record ? is_fileok(name, file, record) : patternMatch(name, file);
    }
    size_t n = strlen(name);
    return n <= sizeof s->info.fdata.filename && strncasecmp(s->info.fdata.filename, name, n) == 0 ? 1 : 0;
}

// From the data of a file that is not wanted to the headers of the next.
int skip_file(atl_stream *s, int stream)
{
    atl_say(s, "atlopen: wrong file, skipping...\n");
    fprintf(stderr, "Tape open, stream %d: wrong file <%s>, skipping...\n", stream, atlgetfilename(stream));
    if (tape_op(&s->info.tape, tape_fsf, 1) < 0) {
        fprintf(stderr, "atlopen: %s\n", s->info.tape.message);
        return -50;
    }
    if (atl_read_block(s, atl_max_block) <= 0)
        return -14;
    if (tape_op(&s->info.tape, tape_fsf, 1) < 0) {
        fprintf(stderr, "atlopen: %s\n", s->info.tape.message);
        return -50;
    }
    return 0;
}

int opened(atl_stream *s, int stream, int *blen, int *rlen, datarec *record)
{
    if (s->verbose || s->wildcard)
        fprintf(stderr, "atlopen: file opened %s\n", atlgetfilename(stream));
    if (s->wildcard && record)
        snprintf(record->last_file_name, sizeof record->last_file_name, "%s", atlgetfilename(stream));
    *blen = s->info.fdata.blen;
    *rlen = s->info.fdata.rlen;
    s->info.file_open = TRUE;
    s->position = 0;
    s->data_end = FALSE;
    return 0;
}

int open_for_reading(atl_stream *s, int stream, const char *name, int *blen, int *rlen, int rewind,
                     datarec *record)
{
    if (rewind) {
        atl_say(s, "rewinding...\n");
        if (rewind_to_first_file(s) < 0)
            return -50;
    }
    for (int rewound = rewind;; rewound = 0) {
        int status = read_ansi_headers(s, rewound);
        if (status < 0) {
            atl_say(s, "atlopen: error reading file headers\n");
            if (status == -11)
                rewind_to_first_file(s);
            return status;
        }
        int wanted = file_wanted(s, stream, name, record);
        if (wanted < 0) {
            rewind_to_first_file(s);
            return -11;
        }
        if (wanted > 0)
            return opened(s, stream, blen, rlen, record);
        if (s->bailout() != 0)
            return -14;
        if ((status = skip_file(s, stream)) < 0)
            return status;
    }
}

// Right after a mount: from the volume label past the last file, onto the first of the tape
// marks that end the volume.
int move_to_end(atl_stream *s)
{
    for (;;) {
        int n = atl_read_block(s, atl_max_block);
        if (n == ansi_label_length) {
            if (tape_op(&s->info.tape, tape_fsf, 3) < 0) {
                fprintf(stderr, "atlopen: %s\n", s->info.tape.message);
                return -12;
            }
            continue;
        }
        if (n == 0)
            return tape_op(&s->info.tape, tape_bsf, 1) < 0 ? -50 : 0;
        if (n == tape_err_end_of_data) // a single mark, or none, ends the volume
            return 0;
        return -50;
    }
}

int check_lengths(atl_stream *s, int *blen, int *rlen)
{
    if (*blen == 0)
        *blen = atl_max_block;
    if (*rlen == 0)
        *rlen = *blen;
    if (*rlen > *blen || *rlen < 1) {
        atl_say(s, "atlopen: invalid record size %i", *rlen);
        return -16;
    }
    if (*blen < 1024 || *blen > atl_max_block) {
        atl_say(s, "atlopen: invalid block size %i", *blen);
        return -17;
    }
    return 0;
}

int open_for_writing(atl_stream *s, const char *name, int *blen, int *rlen)
{
    int status = check_lengths(s, blen, rlen);
    if (status < 0)
        return status;
    file_data *f = &s->info.fdata;
    f->format = atl_record_format(*blen, *rlen);
    f->blocking = f->format == 'D' ? TRUE : FALSE;
    f->blen = *blen;
    f->rlen = *rlen;
    if (s->info.just_mounted) {
        s->info.just_mounted = FALSE;
        if ((status = move_to_end(s)) < 0)
            return status;
    }
    // The name as it stands, upper case; the characters after the 17th go into HDR4.
    memset(f->filename, 0, sizeof f->filename);
    snprintf(f->filename, sizeof f->filename, "%s", name);
    toupperstring(f->filename);
    f->hdr34 = strlen(f->filename) > 17 ? TRUE : FALSE;
    atl_say(s, "atlopen: writing headers\n");
    if (write_ansi_headers(s, 0) < 0) {
        atl_perror(s, "write_ansi_headers");
        return -50;
    }
    s->info.file_open = TRUE;
    f->blocks = 0;
    s->position = 0;
    return 0;
}

} // namespace

extern "C" int atlopen(int stream, const char *name, int mode, int *blen, int *rlen, int rewind, datarec *record)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s)
        return -81;
    if (!s->bailout)
        s->bailout = never_bail_out;
    name = name ? name : "";
    s->wildcard = is_wildcard(name) ? TRUE : FALSE;
    if (!s->info.vol_mounted) {
        atl_say(s, "atlopen: volume not mounted\n");
        return -10;
    }
    if (s->info.file_open) {
        atl_say(s, "atlopen: file already open\n");
        return -13;
    }
    if (mode == 0)
        return open_for_reading(s, stream, name, blen, rlen, rewind, record);
    if (mode == 1)
        return open_for_writing(s, name, blen, rlen);
    atl_say(s, "atlopen: unknown mode\n");
    return -15;
}
