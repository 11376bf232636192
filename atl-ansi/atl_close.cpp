// Closing a file: the trailer labels after a written file, or the way past them after a read.
#include <cstdio>
#include <cstring>

#include "atl_stream.h"

namespace {

// Removes the headers of a file that got no data: back over the headers' tape mark and labels,
// then a tape mark where HDR1 was, so the volume ends after the previous file's trailer. The
// drive is left in front of that mark, where the next file's HDR1 belongs.
int remove_empty_file(atl_stream *s)
{
    tape_device *t = &s->info.tape;
    fprintf(stderr, "atlclose: Zero length file ...\n");
    if (tape_op(t, tape_bsf, 1) < 0 || tape_op(t, tape_bsr, atl_label_count(&s->info.fdata)) < 0) {
        atl_perror(s, "atlclose");
        atl_say(s, "atlclose: Skipped back and may have hit BOT\n");
        return -50;
    }
    if (tape_op(t, tape_weof, 1) < 0 || tape_op(t, tape_bsf, 1) < 0)
        return -50;
    atl_say(s, "atlclose: Skipped back and removed current file\n");
    return 0;
}

int close_written(atl_stream *s)
{
    s->info.file_open = FALSE;
    if (atl_flush_variable(s) < 0)
        return -50;
    if (s->info.fdata.blocks == 0)
        return remove_empty_file(s);
    if (tape_op(&s->info.tape, tape_weof, 1) < 0)
        return -50;
    atl_say(s, "atlclose: writing trailing blocks\n");
    return write_ansi_headers(s, 1) < 0 ? -50 : 0;
}

// Reads up to count trailer labels and the tape mark after them, stopping early at a tape mark.
void read_trailer(atl_stream *s, int count)
{
    for (int i = 0; i <= count; i++)
        if (atl_read_block(s, atl_max_block) != ansi_label_length)
            return;
}

bool is_trailer_label(const atl_stream *s, int n)
{
    return n == ansi_label_length && memcmp(s->block, "EOF", 3) == 0;
}

int close_read(atl_stream *s, int rewind)
{
    s->info.file_open = FALSE;
    int labels = atl_label_count(&s->info.fdata);
    int n = s->data_end ? 0 : atl_read_block(s, atl_max_block);
    if (n == 0) {
        read_trailer(s, labels);
    } else if (is_trailer_label(s, n)) {
        read_trailer(s, labels - 1);
    } else if (!rewind) {
        fprintf(stderr, "atlclose: skipping to EOF\n");
        if (tape_op(&s->info.tape, tape_fsf, 1) == 0)
            read_trailer(s, labels);
    }
    s->data_end = FALSE;
    if (rewind) {
        tape_op(&s->info.tape, tape_rew, 0);
        atl_read_block(s, atl_max_block);
    }
    return 0;
}

} // namespace

extern "C" int atlclose(int stream, int mode, int rewind)
{
    atl_stream *s = atl_get_stream(stream);
    if (!s)
        return -81;
    atl_say(s, "atlclose: entered with %d %d %d debug %d \n", stream, mode, rewind, s->verbose);
    if (mode != 0 && mode != 1) {
        atl_say(s, "atlclose: unknown mode %i\n", mode);
        return -22;
    }
    if (!s->info.file_open) {
        atl_say(s, mode == 1 ? "atlclose: no file open for writing\n" : "atlclose: no file open for reading\n");
        return -20;
    }
    return mode == 1 ? close_written(s) : close_read(s, rewind);
}
