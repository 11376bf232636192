// The per-stream state of the unlabelled-tape library, shared by its files.
#pragma once

#include "atl_gsphere.h"
#include "tape_device.h"

struct gsphere_file {
    char filename[80];
    char volume[8];
    int blen;
    int rlen;
    int blocks;        // blocks written or skipped since the open
    char format;
};

struct gsphere_stream {
    char buffer[atl_gsphere_block];
    int position;
    int verbose;
    bool wildcard;
    atl_bailout_routine bailout;
    tape_device tape;
    bool vol_mounted;
    bool just_mounted;
    bool file_open;
    gsphere_file fdata;
};

// The state of stream 1-4, or null for any other number.
gsphere_stream *atl_stream(int stream);

// Closes the stream's device: a tape mark first when asked, then a rewind, or a rewind and an
// unload; clears the mount.
void close_tape(gsphere_stream *s, bool tape_mark, bool unload);
