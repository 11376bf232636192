// Building and reading the 80-byte volume and file labels. Builders fill every byte (blanks
// where nothing is written); readers answer 0 or the library's error code and never trust a
// field they have not checked.
#pragma once

#include <ctime>

#include "korvalis.h"

// The codes the readers give.
enum {
    atl_not_ansi = -5,        // no volume label where one must be
    atl_faulty_structure = -12 // a file label that is not what it must be
};

// The largest record of format D: its length prefix, the record's length + 4, has 4 digits.
constexpr int atl_max_variable_record = 9995;

// 'F' or 'D' for a file of blen-byte blocks and rlen-byte records. Records that a 4-digit
// prefix cannot count, or that leave no room for the prefix in a block, are fixed.
char atl_record_format(int blen, int rlen);

// VOL1 with the volume name (upper-cased, at most 6 characters) and owner (at most 14).
void build_vol1(ansi_vol1 *label, const char *volume, const char *owner);
// HDR1 or EOF1 (header) for file name (at most 17 characters, upper-cased) on volume fileset,
// created on date, with the block count in EOF1.
void build_hdr1(ansi_hdr1 *label, const char *header, const char *name, const char *fileset, long blocks,
                const std::tm *date);
// HDR2 or EOF2 for format 'F' or 'D'; false when a length does not fit its 5-digit field.
bool build_hdr2(ansi_hdr2 *label, const char *header, char format, int blen, int rlen);

// The volume name of an 80-byte VOL1 block, 6 characters and a zero, or atl_not_ansi.
int read_vol1(const char *block, int length, char *volume);
// An 80-byte label beginning header ("HDR1" or "EOF1"): the file name into f->filename.
int read_hdr1(const char *block, int length, const char *header, file_data *f);
// An 80-byte "HDR2" or "EOF2": format, lengths and blocking into f, checked against the
// library's buffer.
int read_hdr2(const char *block, int length, const char *header, file_data *f);
// An 80-byte HDR4: the rest of the long file name into f->filename and f->hdr34.
int read_hdr4(const char *block, int length, file_data *f);
// The block count of an EOF1 label, or atl_faulty_structure when the field is not 6 digits.
int read_block_count(const ansi_hdr1 *label, long *count);
