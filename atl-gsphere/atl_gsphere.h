/* The tape library for unlabelled tapes: the entry points and codes of the labelled library,
 * reduced to a tape that is one stream of data records. There are no labels: a mount checks only
 * that the drive is on line, every open reads on from the tape's current position, and a single
 * tape mark is read across; two in a row end the data. */
#ifndef ATL_GSPHERE_H
#define ATL_GSPHERE_H

#include "runfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The largest record the library reads or writes, and its block and record length on reading. */
enum { atl_gsphere_block = 32768 };
/* Records this short or shorter are not data and are passed over by atlread. */
enum { atl_gsphere_short_record = 256 };

int atllabel(int stream, const char *volume, const char *device);
int atlmount(int stream, const char *volume, const char *device, int mode);
int atldismount(int stream, int tape_mark, int unload);
int atlopen(int stream, const char *name, int mode, int *blen, int *rlen, int rewind, datarec *record);
int atlclose(int stream, int mode, int rewind);
int atlread(int stream, char *buffer);
int atlwrite(int stream, const char *buffer, int length);
int atlrewind(int stream, int flag);
int atlskip(int stream, int n);
int atlverbose(int stream, int level);
int atlversion(void);
int atlperror(int code);
char *atlgetfilename(int stream);
int atl_set_bailout_status_routine(int stream, int (*routine)(void));

/* Twins for callers that pass every argument by address and strings as blank-padded fields. */
int atllabel_(int *stream, const char *volume, const char *device, int volume_len, int device_len);
int atlmount_(int *stream, const char *volume, const char *device, int *mode, int volume_len, int device_len);
int atldismount_(int *stream, int *tape_mark, int *unload);
int atlopen_(int *stream, const char *name, int *mode, int *blen, int *rlen, int *rewind, int name_len);
int atlclose_(int *stream, int *mode, int *rewind);
int atlread_(int *stream, char *buffer);
int atlwrite_(int *stream, const char *buffer, int *length);
int atlrewind_(int *stream, int *flag);
int atlskip_(int *stream, int *n);
int atlverbose_(int *stream, int *level);
int atlversion_(void);
int atlperror_(int *code);
int atl_set_bailout_status_routine_(int *stream, int (*routine)(void));

#ifdef __cplusplus
}
#endif
#endif
