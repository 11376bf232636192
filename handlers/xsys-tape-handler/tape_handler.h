// The tape input handler: gets the run file's volume mounted on the stream's drive, waiting for
// an operator while the drive is not on line, opens the file (by name, pattern or list) through
// the labelled-tape library, positions inside it and hands its records to the host. The state
// is written for stream 1, the one input stream of the host.
#pragma once

#include "runfile.h"

struct tape_struct {
    int block_offset;           // number of the next block to read, counted from 1
    int tape_open;              // a file is open
    int blocklen, reclen;       // as the library's open returned them
    int rewind_mode;            // the tape was just mounted: the next open searches from the start
    char current_vol_name[12];  // the volume mounted, empty when none
    char current_file_name[200];
};

extern tape_struct ti[1];
extern int nerrs;
extern int trace;

// The host's record of the stream, or null for a stream the handler does not serve.
datarec *stream_record(int stream);

// 0 with the file open; -2 when the volume ended before a file matched; -1 on any other failure,
// waiting for the tape given up included.
int intape_open(int stream);
int skip_to_block(int stream, int nthblock);
int rewind_file(int stream);

int tape_handler_init();
int tape_handler_open(int stream);
int tape_handler_close(int stream, int mode);
int tape_handler_flush(int stream, int mode);
int tape_handler_setpos(int stream, int blockno);

// dev_read of the Xsys tape deliverable: one Xsys record block per tape record, in the reader's
// byte order; comment blocks are skipped (and counted as blocks).
int xsys_tape_read(int stream, char *buffer, int *offset);
