// The labels around a file on the tape: reading the headers, writing headers and trailers.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "atl_stream.h"

namespace {

// The width of HDR1's name field. The characters of a file name beyond this width belong in HDR4.
constexpr size_t short_name = sizeof(ansi_hdr1{}.name);

// A read that must give one 80-byte label beginning header.
bool read_label(atl_stream *s, const char *header)
{
    // A null header accepts any 80-byte label. A tape mark (0) or a block of any other length
    // fails.
    int n = atl_read_block(s, atl_max_block);
    return n == ansi_label_length && (!header || memcmp(s->block, header, 4) == 0);
}

// The optional HDR3 and HDR4 and the tape mark after the headers.
int read_long_name(atl_stream *s, int n)
{
    // n is the length of the block read after HDR2. A tape mark there means no HDR3 or HDR4
    // follows. Otherwise HDR3, HDR4 and a tape mark must follow in that order. HDR3's contents are
    // never looked at.
    file_data *f = &s->info.fdata;
    if (n == 0) {
        f->hdr34 = FALSE;
        return 0;
    }
    if (n != ansi_label_length || memcmp(s->block, "HDR3", 4) != 0 || !read_label(s, "HDR4"))
        return atl_faulty_structure;
    memcpy(s->hdr4, s->block, sizeof s->hdr4);
    // Its result can be ignored because read_label has already checked the length, which is the
    // only thing read_hdr4 tests.
    read_hdr4(s->block, ansi_label_length, f);
    return atl_read_block(s, atl_max_block) == 0 ? 0 : atl_faulty_structure;
}

int write_label(atl_stream *s, const void *label)
{
    return tape_write(&s->info.tape, static_cast<const char *>(label), ansi_label_length) < 0 ? -50 : 0;
}

// HDR3 and HDR4 (EOF3 and EOF4): HDR4 carries the name's characters after the 17th.
int write_long_name(atl_stream *s, const char *set)
{
    ansi_hdr3 hdr3;
    memset(&hdr3, ' ', sizeof hdr3);
    // set is "HDR" or "EOF", and the fourth character picks label 3 or 4.
    memcpy(hdr3.header, set, 3);
    hdr3.header[3] = '3';
    ansi_hdr4 hdr4;
    memset(&hdr4, ' ', sizeof hdr4);
    memcpy(hdr4.header, set, 3);
    hdr4.header[3] = '4';
    const char *rest = s->info.fdata.filename + short_name;
    // strnlen stops at the name's zero, so a tail shorter than the field keeps the blanks written
    // above.
    memcpy(hdr4.name2, rest, strnlen(rest, sizeof hdr4.name2));
    memcpy(s->hdr4, &hdr4, sizeof hdr4);
    // HDR3 goes before HDR4, the order read_long_name expects. If HDR3 fails, HDR4 is not written.
    return write_label(s, &hdr3) < 0 || write_label(s, &hdr4) < 0 ? -50 : 0;
}

} // namespace

// Used by the close path to count the labels it backs over or reads past.
int atl_label_count(const file_data *f)
{
    return f->hdr34 ? 4 : 2;
}

int read_ansi_headers(atl_stream *s, int rewound)
{
    file_data *f = &s->info.fdata;
    for (;;) {
        int n = atl_read_block(s, atl_max_block);
        // Right after a rewind, one tape mark is passed before HDR1 is looked for.
        if (n == 0 && rewound)
            n = atl_read_block(s, atl_max_block);
        // Running into a tape mark or the end of data where an HDR1 should be means no files are
        // left: end of volume.
        if (n == 0 || n == tape_err_end_of_data)
            return -11;
        if (read_hdr1(s->block, n, "HDR1", f) < 0)
            return atl_faulty_structure;
        memcpy(s->hdr1, s->block, sizeof s->hdr1);
        n = atl_read_block(s, atl_max_block);
        atl_say(s, "HDR2 %d\n", n);
        // A tape mark right after HDR1 makes the loop take the next block as a fresh HDR1.
        if (n == 0)
            continue;
        if (read_hdr2(s->block, n, "HDR2", f) < 0)
            return atl_faulty_structure;
        memcpy(s->hdr2, s->block, sizeof s->hdr2);
        int status = read_long_name(s, atl_read_block(s, atl_max_block));
        if (status < 0)
            return status;
        // Finds where the name stops (first blank or zero) so the log shows it without its
        // padding.
        int len = 0;
        while (len < static_cast<int>(sizeof f->filename) && f->filename[len] && f->filename[len] != ' ')
            len++;
        atl_say(s, "file %.*s\n", len, f->filename);
        atl_say(s, "block length %i, maximum record length %i\n", f->blen, f->rlen);
        return 0;
    }
}

int write_ansi_headers(atl_stream *s, int trailer)
{
    const file_data *f = &s->info.fdata;
    const char *set = trailer ? "EOF" : "HDR";
    char name[short_name + 1];
    // %.* keeps at most short_name characters and stops at a zero. The rest of a long name travels
    // in HDR4.
    snprintf(name, sizeof name, "%.*s", static_cast<int>(short_name), f->filename);
    time_t now = time(nullptr);
    std::tm date;
    localtime_r(&now, &date);
    ansi_hdr1 hdr1;
    // HDR1 always carries a block count of 0. EOF1 carries the count of blocks written.
    build_hdr1(&hdr1, trailer ? "EOF1" : "HDR1", name, f->volume, trailer ? f->blocks : 0, &date);
    ansi_hdr2 hdr2;
    build_hdr2(&hdr2, trailer ? "EOF2" : "HDR2", f->format, f->blen, f->rlen);
    memcpy(s->hdr1, &hdr1, sizeof hdr1);
    memcpy(s->hdr2, &hdr2, sizeof hdr2);
    if (write_label(s, &hdr1) < 0 || write_label(s, &hdr2) < 0)
        return -50;
    if (f->hdr34 && write_long_name(s, set) < 0)
        return -50;
    // The labels are closed by a tape mark, giving HDR1, HDR2, optionally HDR3 and HDR4, then the
    // mark.
    return tape_op(&s->info.tape, tape_weof, 1) < 0 ? -50 : 0;
}
