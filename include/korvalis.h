/* The labelled-tape library "korvalis": label layouts, the per-file data, the volume and file
 * operations on streams 1-4, and the error catalogue. Every routine has a twin with a trailing
 * underscore for Fortran callers: every argument by address, each character argument followed
 * at the end by its hidden length. */
#ifndef KORVALIS_H
#define KORVALIS_H

#include <stddef.h>

#include "runfile.h"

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

/* The streams of the library are 1 to atl_streams. */
enum { atl_streams = 4 };

/* The routine atlopen asks, before skipping each wrong file, whether to give up (non-zero). */
typedef int (*atl_bailout_routine)(void);

/* Writes a VOL1 label and two tape marks on the tape in drive device. */
int atllabel(int stream, const char *volume, const char *device);
/* Opens drive device for reading (mode 0) or writing (mode 1) and checks its volume label. */
int atlmount(int stream, const char *volume, const char *device, int mode);
/* Closes the drive, writing a tape mark first when tapemark is set, unloading when unload is. */
int atldismount(int stream, int tapemark, int unload);
/* Opens file name (a name, or a pattern when record is given) for reading (mode 0), or writes
 * the headers of a new file (mode 1). The block and record lengths come back through blen and
 * rlen; rewind makes a read-open search from the start of the volume. */
int atlopen(int stream, const char *name, int mode, int *blen, int *rlen, int rewind, datarec *record);
/* Ends the open file: writes its trailer (mode 1) or moves past it (mode 0). */
int atlclose(int stream, int mode, int rewind);
/* Reads one record into buffer (room for the file's record length): its length, 0 at the end. */
int atlread(int stream, char *buffer);
/* Writes one record of length bytes. */
int atlwrite(int stream, const char *buffer, int length);
/* Goes back to the start of the open file's data; flag must be 0. */
int atlrewind(int stream, int flag);
/* Skips n records of a fixed-format file: the number of blocks skipped. */
int atlskip(int stream, int n);
/* Sets the verbosity of a stream (0 silent); returns it. */
int atlverbose(int stream, int level);
/* The open file's name up to its first blank, comma or zero, at most 17 characters, in a
 * static area that the next call overwrites. */
char *atlgetfilename(int stream);
int atl_set_bailout_status_routine(int stream, atl_bailout_routine routine);

int atllabel_(int *stream, char *volume, char *device, size_t volume_length, size_t device_length);
int atlmount_(int *stream, char *volume, char *device, int *mode, size_t volume_length, size_t device_length);
int atldismount_(int *stream, int *tapemark, int *unload);
int atlopen_(int *stream, char *name, int *mode, int *blen, int *rlen, int *rewind, size_t name_length);
int atlclose_(int *stream, int *mode, int *rewind);
int atlread_(int *stream, char *buffer);
int atlwrite_(int *stream, char *buffer, int *length);
int atlrewind_(int *stream, int *flag);
int atlskip_(int *stream, int *n);
int atlverbose_(int *stream, int *level);
/* A character function: the blank-padded name goes into result. */
void atlgetfilename_(char *result, size_t result_length, int *stream);
int atl_set_bailout_status_routine_(int *stream, atl_bailout_routine routine);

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
