// The device read of the Xsys deliverables: blocks of Xsys event records in 16-bit words (on disc
// big-endian, on tape in the reader's order), each headed by a block_data_record; short blocks
// are comment blocks.
#pragma once

#include "tarvikblocks.h"

// The last block read.
extern const block_data_record *instart;

// dev_read: reads until a data block is accepted. Returns the bytes from the first event (stored
// in *offset) to the end of the block, 0 at end of file, -1 on a read error.
int xsys_records_read(int stream, char *buffer, int *offset);

// Reads one raw block into buffer: the bytes read, 0 at the end of the data, -1 on an error.
using xsys_block_fetch = int (*)(int stream, char *buffer);

// The same over blocks that fetch reads, their words byte-swapped first when swap is set.
int xsys_blocks_read(int stream, char *buffer, int *offset, xsys_block_fetch fetch, bool swap);
