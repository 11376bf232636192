// The library's per-stream state and the helpers its routines share.
#pragma once

#include "ansi_labels.h"
#include "korvalis.h"
#include "tape_device.h"

struct device_info {
    tape_device tape;  // the drive or image; open when fd is not 0
    int fd = 0;        // 0 = no device open
    atl_bool vol_mounted = FALSE;
    atl_bool just_mounted = FALSE;
    atl_bool file_open = FALSE;
    file_data fdata{};
    char device[64] = {0}; // the reduced drive name, for messages
};

struct atl_stream {
    char block[atl_max_block];
    int position = 0;    // of the next record in block (format D)
    char prefix[5] = {0};
    int verbose = 0;
    atl_bool wildcard = FALSE;
    atl_bailout_routine bailout = nullptr;
    atl_bool data_end = FALSE; // a read has passed the tape mark after the file's data
    char vol1[ansi_label_length];
    char hdr1[ansi_label_length];
    char hdr2[ansi_label_length];
    char hdr4[ansi_label_length];
    device_info info;
};

// The catalogue's text of a code (with its line end), or null for a code without one.
const char *atl_error_text(int code);

// The state of a stream 1-4, or null.
atl_stream *atl_get_stream(int stream);

// Prints to standard error when the stream is verbose.
void atl_say(const atl_stream *s, const char *format, ...) __attribute__((format(printf, 2, 3)));
// perror(what) with the device's own reason, when the stream is verbose.
void atl_perror(const atl_stream *s, const char *what);

void toupperstring(char *text);
// The drive name without a /dev/rst, /dev/nrst, /dev/st, /dev/nst or /dev/rmt/ prefix.
const char *atl_reduce_device(const char *name);
int open_tape_device(device_info *record, int flags, const char *name, const atl_stream *s);
void close_tape_device(device_info *record, int tapemark, int unload);
int tape_online(device_info *record);
void fix2gblimit(device_info *record);

// The next block of at most size bytes into the stream's block buffer: its length, 0 at a tape
// mark, or a negative tape_error.
int atl_read_block(atl_stream *s, int size);

// The file labels: read_ansi_headers reads HDR1 to the tape mark after the headers;
// write_ansi_headers writes HDR1, HDR2 (and HDR3, HDR4 for a long name) or, with trailer set,
// EOF1, EOF2 (EOF3, EOF4) with the block count.
int read_ansi_headers(atl_stream *s, int rewound);
int write_ansi_headers(atl_stream *s, int trailer);
// Writes the partly filled block of a format D file, filled to its length.
int atl_flush_variable(atl_stream *s);
// The number of labels in each of the file's header and trailer sets.
int atl_label_count(const file_data *f);
