// The four ways the Gammasphere reader reads a record: normal (records with a header of their
// own, data swapped), raw (everything swapped), prescan (as it stands) and prescan swapped.
#pragma once

extern "C" {
// The read mode, 0 at load; the translator's init chooses the prescan (2).
extern int devread;
// modeflags of the last record read in mode 0.
extern int modeflags;
}

enum gsphere_read_mode { read_normal = 0, read_raw = 1, read_prescan = 2, read_prescan_swapped = 3 };

// The header of a record read in mode 0: eleven 16-bit fields, big-endian on tape.
struct event_data_record {
    short type;
    short reclen;
    short version;
    short headerbytes;
    short eff;
    short streamid;
    short effsequence;
    short modeflags;
    short datawords;
    short checksumtype;
    short checksum;
};
static_assert(sizeof(event_data_record) == 22, "event_data_record is 22 bytes");

constexpr int gsphere_data_record_type = 3;

// Reads the next block in the current mode into buffer (which holds atl_gsphere_block bytes):
// the number of data bytes and, in *offset, where they begin; 0 at the end of the data; -1 on a
// read error. *block_offset counts the blocks read.
int gsphere_dev_read(int stream, char *buffer, int *offset, int *block_offset);
