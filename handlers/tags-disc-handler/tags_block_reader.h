// The device read of tags_disc: blocks headed by a 24-byte ts_block_header whose data byte-order
// field says whether the data words are to be swapped.
#pragma once

// dev_read: returns the data bytes after the header (*offset is 24): the header's stated length
// where it fits in what was read, else all that was read; blocks that state no data are passed
// over. 0 at end of file or for a final block shorter than a header; -1 on a read error or a data
// byte order the header cannot state.
int tags_blocks_read(int stream, char *buffer, int *offset);
