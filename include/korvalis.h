/* The labelled-tape library "korvalis": the label layouts, the per-file data and the error
 * catalogue. The library is being built in steps; this header holds what exists so far (see
 * atl-ansi/README.md). */
#ifndef KORVALIS_H
#define KORVALIS_H

#ifdef __cplusplus
extern "C" {
#endif

enum { ansi_label_length = 80 };

/* Volume label: the first block of a labelled tape. */
typedef struct ansi_vol1 {
    char header[4]; /* "VOL1" */
    char label[6];  /* volume name, upper case, blank-padded */
    char access[1];
    char __ignored1[20];
    char __ignored2[6];
    char owner[14]; /* login name, upper case */
    char __ignored3[28];
    char ansi_level[1]; /* "3" */
} ansi_vol1;

/* First file label, HDR1 before the data and EOF1 after it. */
typedef struct ansi_hdr1 {
    char header[4]; /* "HDR1" or "EOF1" */
    char name[17];
    char fileset[6]; /* the volume name */
    char volume_num[4];
    char file_num[4];
    char gen[4];
    char genver[2];
    char created[6]; /* " yyddd" */
    char expires[6];
    char access[1];
    char blockcount[6]; /* blocks of the file in EOF1, modulo 1 000 000 */
    char tapesys[13];
    char __ignored[7];
} ansi_hdr1;

/* Second file label, HDR2 or EOF2: the record format and lengths. */
typedef struct ansi_hdr2 {
    char header[4];  /* "HDR2" or "EOF2" */
    char recfmt[1];  /* "F" or "D" */
    char blocklen[5];
    char reclen[5];
    char density[1];
    char vol_switch[1];
    char job[17];
    char recording[2];
    char carriage_control[1];
    char alignment[1];
    char blocked_records[1]; /* "B" for blocked records */
    char __ignored2[11];
    char block_offset[2];
    char __ignored3[28];
} ansi_hdr2;

/* HDR3 and HDR4 are read, never written; HDR4 carries the rest of a long file name. */
typedef struct ansi_hdr3 {
    char header[4];
    char os_reserved[76];
} ansi_hdr3;

typedef struct ansi_hdr4 {
    char header[4];
    char name2[63];
    char unknown[2];
    char __ignored[11];
} ansi_hdr4;

typedef enum atl_bool { FALSE = 0, TRUE = 1 } atl_bool;

/* What the library knows of the file being read or written. */
typedef struct file_data {
    char filename[80]; /* 17 characters from HDR1, then 63 from HDR4 when there is one */
    char volume[8];
    int blen;   /* block length */
    int rlen;   /* record length */
    int blocks; /* blocks written */
    char format; /* 'F' fixed, 'D' variable */
    atl_bool blocking;
    atl_bool hdr34;
} file_data;

/* The largest block the library reads or writes. */
enum { atl_max_block = 65536 };

/* Returns the library's version, 20. */
int atlversion(void);
int atlversion_(void);
/* Prints the text of an error code to standard error: 0, or -1 for a code without a text. */
int atlperror(int code);
int atlperror_(int *code);

#ifdef __cplusplus
}
#endif
#endif
