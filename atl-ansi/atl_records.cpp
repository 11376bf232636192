// Records in and out of an open file, in format F (fixed) and D (variable, with a 4-digit
// length prefix, blocked), and skipping and rewinding within the file.
#include <cstdio>
#include <cstring>

#include "atl_stream.h"

namespace {

constexpr char fill = '^';

// The 4-digit prefix at the position, or -1 when it is not 4 digits.
int prefix_value(atl_stream *s)
{
    memcpy(s->prefix, s->block + s->position, 4);
    s->prefix[4] = '\0';
    int value = 0;
    for (int i = 0; i < 4; i++) {
        if (s->prefix[i] < '0' || s->prefix[i] > '9')
            return -1;
        value = value * 10 + (s->prefix[i] - '0');
    }
    return value;
}

// The next block of exactly blen bytes into the stream's buffer: blen, 0 at the end of the data.
int next_full_block(atl_stream *s, const char *discard_message)
{
    for (;;) {
        int n = atl_read_block(s, atl_max_block);
        if (n == s->info.fdata.blen)
            return n;
        if (n == 0) {
            s->data_end = TRUE;
            return 0;
        }
        if (n < 0 && n != tape_err_too_long) {
            fprintf(stderr, "korvalis: %s\n", s->info.tape.message);
            return -41;
        }
        fprintf(stderr, discard_message, n);
    }
}

bool block_ends_at_position(const atl_stream *s)
{
    return s->info.fdata.blen - s->position < 4 || memcmp(s->block + s->position, "^^^^", 4) == 0;
}

// One record of a blocked format D file.
int read_variable(atl_stream *s, char *buffer)
{
    const file_data *f = &s->info.fdata;
    for (;;) {
        if (s->position == 0) {
            int n = next_full_block(s, "korvalis: wrong block size %i, discarding\n");
            if (n <= 0)
                return n;
            if (block_ends_at_position(s))
                continue; // a block of filling only
        }
        int length = prefix_value(s);
        // A prefix that is not a length inside this block would loop or run past the buffer.
        if (length < 4 || length - 4 > f->rlen || length > f->blen - s->position) {
            fprintf(stderr, "korvalis: bad record length <%s> at byte %d, block discarded\n", s->prefix, s->position);
            s->position = 0;
            return -40;
        }
        memcpy(buffer, s->block + s->position + 4, static_cast<size_t>(length - 4));
        s->position += length;
        if (block_ends_at_position(s))
            s->position = 0;
        if (length > 4)
            return length - 4;
    }
}

// One record of a blocked format F file.
int read_fixed_blocked(atl_stream *s, char *buffer)
{
    const file_data *f = &s->info.fdata;
    if (s->position == 0) {
        int n = next_full_block(s, "korvalis: wrong block size %i, discarding\n");
        if (n <= 0)
            return n;
    }
    memcpy(buffer, s->block + s->position, static_cast<size_t>(f->rlen));
    s->position += f->rlen;
    if (s->position + f->rlen > f->blen)
        s->position = 0;
    return f->rlen;
}

// One record of an unblocked format D file: a block of the prefix and the record.
int read_variable_unblocked(atl_stream *s, char *buffer)
{
    const file_data *f = &s->info.fdata;
    for (;;) {
        int n = atl_read_block(s, atl_max_block);
        if (n == 0) {
            s->data_end = TRUE;
            return 0;
        }
        if (n < 0 && n != tape_err_too_long) {
            fprintf(stderr, "korvalis: %s\n", s->info.tape.message);
            return -41;
        }
        if (n < 4 || n > f->rlen + 4) {
            fprintf(stderr, "korvalis - wrong block size %i, discarding\n", n);
            continue;
        }
        s->position = 0;
        int length = prefix_value(s);
        if (length < 4 || length > n)
            return -40;
        memcpy(buffer, s->block + 4, static_cast<size_t>(length - 4));
        return length - 4;
    }
}

// One record of an unblocked format F file: one block, of which the record is the first rlen bytes
// (the rest is filling when records are shorter than blocks).
int read_fixed_unblocked(atl_stream *s, char *buffer)
{
    const file_data *f = &s->info.fdata;
    int n = atl_read_block(s, atl_max_block);
    if (n == 0)
        s->data_end = TRUE;
    if (n == 0)
        return 0;
    if (n < 0 && n != tape_err_too_long) {
        // A damaged image stays in front of the damage: reading on would give the same again.
        fprintf(stderr, "Atlread: %s\n", s->info.tape.message);
        return -41;
    }
    if (n < 0 || n > f->blen) {
        fprintf(stderr, "Atlread: a block longer than the file's %d bytes, discarded\n", f->blen);
        return -40;
    }
    int length = n < f->rlen ? n : f->rlen;
    memcpy(buffer, s->block, static_cast<size_t>(length));
    return length;
}

int write_block(atl_stream *s, const char *data, int length)
{
    if (tape_write(&s->info.tape, data, length) < 0) {
        atl_perror(s, "atlwrite");
        return -31;
    }
    fix2gblimit(&s->info);
    s->info.fdata.blocks++;
    return length;
}

int write_fixed(atl_stream *s, const char *buffer, int length)
{
    const file_data *f = &s->info.fdata;
    if (length < 1 || length > f->rlen)
        return -30;
    if (f->rlen == f->blen)
        return write_block(s, buffer, length);
    // Only the caller's bytes are copied; the rest of the block is filling.
    memcpy(s->block, buffer, static_cast<size_t>(length));
    memset(s->block + length, fill, static_cast<size_t>(f->blen - length));
    return write_block(s, s->block, f->blen);
}

int write_variable(atl_stream *s, const char *buffer, int length)
{
    const file_data *f = &s->info.fdata;
    if (length > f->rlen || length < 1)
        return -30;
    if (s->position + length + 4 > f->blen) {
        memset(s->block + s->position, fill, static_cast<size_t>(f->blen - s->position));
        int status = write_block(s, s->block, f->blen);
        if (status < 0)
            return status;
        s->position = 0;
    }
    char prefix[16];
    snprintf(prefix, sizeof prefix, "%4.4i", length + 4);
    memcpy(s->block + s->position, prefix, 4);
    memcpy(s->block + s->position + 4, buffer, static_cast<size_t>(length));
    s->position += length + 4;
    return length;
}

} // namespace

int atl_flush_variable(atl_stream *s)
{
    const file_data *f = &s->info.fdata;
    if (f->format != 'D' || s->position == 0)
        return 0;
    memset(s->block + s->position, fill, static_cast<size_t>(f->blen - s->position));
    s->position = 0;
    return write_block(s, s->block, f->blen) < 0 ? -31 : 0;
}

extern "C" int atlread(int stream, char *buffer)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s || !s->info.file_open)
        return -42;
    const file_data *f = &s->info.fdata;
    if (f->blocking)
        return f->format == 'D' ? read_variable(s, buffer) : read_fixed_blocked(s, buffer);
    if (f->format == 'D')
        return read_variable_unblocked(s, buffer);
    return f->format == 'F' ? read_fixed_unblocked(s, buffer) : 0;
}

extern "C" int atlwrite(int stream, const char *buffer, int length)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s || !s->info.file_open)
        return -32;
    return s->info.fdata.format == 'F' ? write_fixed(s, buffer, length) : write_variable(s, buffer, length);
}

extern "C" int atlrewind(int stream, int flag)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s || flag != 0)
        return -60;
    if (!s->info.file_open)
        return -61;
    // After the data's closing tape mark has been read, that mark is the first one behind.
    int marks = s->data_end ? 2 : 1;
    if (tape_op(&s->info.tape, tape_bsfm, marks) < 0) {
        atl_perror(s, "atlrewind");
        return -62;
    }
    s->data_end = FALSE;
    s->info.fdata.blocks = 0;
    s->position = 0;
    return 0;
}

extern "C" int atlskip(int stream, int n)
{
    atl_stream *s = atl_get_stream(stream);
    if (n < 0)
        return -70;
    if (n == 0)
        return 0;
    if (!s || !s->info.file_open)
        return -71;
    const file_data *f = &s->info.fdata;
    if (f->format != 'F')
        return -72;
    if (f->blocking)
        n /= f->blen / f->rlen;
    int status = tape_op(&s->info.tape, tape_fsr, n);
    if (status == tape_err_mark)
        s->data_end = TRUE; // the data's closing mark has been passed
    if (status < 0) {
        atl_perror(s, "atlskip");
        return -73;
    }
    s->info.fdata.blocks += n;
    s->position = 0;
    return n;
}
