/* The sort runtime as the generated sort code sees it. Plain C: the generated functions are
 * written without return types and are compiled with -std=gnu89.
 *
 * The generated code defines its own data (localdata1, localdata2, the spectrum tables, the
 * trigger arrays, ...) and the functions declared at the end; everything else here belongs to
 * the runtime library. */
#ifndef TARVIK_UNIX_H
#define TARVIK_UNIX_H

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <math.h>

#include "tarvikstats.h"

#ifdef __cplusplus
extern "C" {
#define TVK_ARGS void
#else
#define TVK_ARGS
#endif

/* Declarations ahead of their definitions in the generated data file. */
#define forward extern

/* Event data, filled for every event by the unpacker. groups[g] is the address of group g's
 * header word in the block (0 when the event has no group g); simples[a] the address of the
 * header and data word pair of single parameter a. Addresses from 16384 up are sortwords. */
#define TVK_MAX_GROUPS 1024
#define TVK_MAX_SIMPLES 16384
#define TVK_MAX_ADDRESSES 32768
#define TVK_MAX_TRIGGERS 64
extern void *groups[TVK_MAX_GROUPS];
extern void *groups_addr[TVK_MAX_GROUPS];
extern void *simples[TVK_MAX_ADDRESSES];
extern void *simples_addr[TVK_MAX_ADDRESSES];
extern int groups_found[TVK_MAX_GROUPS + 1];   /* [0] = count, then the groups in event order */
extern int simples_found[TVK_MAX_SIMPLES + 1];
extern int *triggers[TVK_MAX_TRIGGERS];
extern int trigger_length[TVK_MAX_TRIGGERS];

/* Per-stream counters; event_init points them into stats. */
extern int *blocks_input, *events_input, *blocks_output, *events_output;

/* Local data: maps, arrays and sortwords. 0 = success. */
extern char *localdata;
int create_localdata_segment(unsigned n);

/* The input loop. */
int eurogam_unpack_init(TVK_ARGS);
int eurogam_unpack(TVK_ARGS);       /* non-zero once per event, 0 at the end of the block */
int get_block(TVK_ARGS);            /* 0 at the end of the input */
extern int current_stream;          /* 1-based */
extern int pass_through;
void pass_block(int stream);
void sort_flush(TVK_ARGS);
void event_sortword_init(int *runfile, int *block);

/* Spectra. Memory spectra lie in one arena in "specinfo" order; spbase is its start and offsets
 * from it count bytes. spectrum_base takes "NAME" or "NAME.3" in any case. */
extern void *spbase;
void *spectrum_base(const char *name);
void disc_sortinit(int blocks);
void disc_specinit(int i, int size_in_bytes, int precision);
void disc_update(int i, int channel, int delta);
void sync_spectrum(const char *name);

#define setbyte(sp, ch, v) ((sp)[ch] = (char)(v))
#define setword(sp, ch, v) ((sp)[ch] = (short)(v))
#define setlong(sp, ch, v) ((sp)[ch] = (int)(v))
#define incbyte(sp, ch) ((sp)[ch]++)
#define incword(sp, ch) ((sp)[ch]++)
#define inclong(sp, ch) ((sp)[ch]++)
#define decbyte(sp, ch) ((sp)[ch]--)
#define decword(sp, ch) ((sp)[ch]--)
#define declong(sp, ch) ((sp)[ch]--)

/* Messages for the run log; flag 1 marks an error. */
void sort_message(const char *text, int flag);

/* The sort program's line whose commands run now, and its file ("sortfile" or an include). */
#define TVK_LINENUMBER_FILE_LENGTH 4096
extern volatile int linenumber;   /* volatile: a crash report reads it */
extern char linenumber_file[TVK_LINENUMBER_FILE_LENGTH];

/* PAUSE: on a terminal, waits for a line on standard input; a batch sort goes straight on. */
void event_pause(TVK_ARGS);

/* TIMESTAMPOF: the timestamp of item p of group g in this event at [p << 8 | g], 0 when the
 * event gives none. The event carries them in timestamp records (see the runtime's README). */
#define TVK_TIMESTAMP_INDEXES 65536
extern long long TSInEvent[TVK_TIMESTAMP_INDEXES];

/* EXEC sym4d: the four-fold hypercube of the listed 16-bit words. The words are counted through
 * one array, however many the statement lists; INIT gives the channel count, then "FILE",
 * "OFFSET", "COMPRESSION", "LARGEST FOLD", then the projection and allocation spectra. */
int tvk_sym4d(int nwords, void *const *words);
int tvk_sym4d_init(int channels, const char *file, const char *offset, const char *compression,
                   const char *max_fold, ...);
#define sym4d(...) tvk_sym4d((int)(sizeof((void *[]){__VA_ARGS__}) / sizeof(void *)), (void *[]){__VA_ARGS__})
#define sym4d_init(...) tvk_sym4d_init(__VA_ARGS__, (void *)0, (void *)0)

/* The condition of a command whose expressions read no event data. */
#ifndef TRUE
#define TRUE 1
#endif

/* Expression operands. A list keeps its length in element 0. */
float TVK_random(TVK_ARGS);         /* uniform in [0, 1) */
int TVK_irandom(TVK_ARGS);          /* uniform in [0, 2^31) */
#define list_length(list) ((int)(long)((list)[0]))
int nbit(int x);                    /* number of bits set */

/* Maps and arrays, loaded from the setup files; non-zero = failure. */
int readgainarray(const char *name, void *address);
int readintarray(const char *name, void *address);
int readfloatarray(const char *name, void *address);
int readgatearray(const char *name, void *address);
int readgates2dsp(const char *name, void *address);
int readgates3dsp(const char *name, void *address);
int readgatemapmask(const char *name, void *address);
int readgatemap1d(const char *name, void *address);
int readgatemap2d(const char *name, void *address);
int writegainarray(const char *name, void *address);
int writeintarray(const char *name, void *address);
int writefloatarray(const char *name, void *address);
int writegatearray(const char *name, void *address);

/* Called at the end of the sort, before the spectra are saved. */
typedef int (*tvk_hook)(TVK_ARGS);
void flush_hook_add(tvk_hook fn);

/* Output streams 1..4: the generated code builds each event from outptr on, below outend, and
 * calls put_block (whose pointer is not needed) once the events written reach outhwm, the end of
 * a 16384-byte block, with the terminator pair after the last. The runtime writes the events as
 * full blocks, keeps those of the last block at the start of the stream's area and points outptr
 * after them. outend lies far past the block, so an event is never cut at a block's end; an
 * event begun when put_block is called is saved and copied to the new outptr. */
extern int *outptr1, *outptr2, *outptr3, *outptr4;
extern int *outend1, *outend2, *outend3, *outend4;
extern long outhwm1, outhwm2, outhwm3, outhwm4;
void put_block(void *pointer, int stream);

/* Automatic gain matching. The generated program defines struct autogain_data, the centroids
 * and widths of two peaks (float c1, w1, c2, w2), and struct gainstruct, a calibration
 * (float a, b, c); here both are only named. perform_autogain hands the runtime each INIT's
 * reference peaks (autogain_set) and each group's spectrum, gain and peaks (autogain);
 * autogain_event fills the autogain spectra while autogain_initialising() says the first
 * autogain_period events are being sampled. */
struct autogain_data;
struct gainstruct;
extern int autogain_period;
void autogain_set(struct autogain_data reference, float peakarea, float deviation);
int autogain(int group, const char *name, int *spectrum, int channels, struct gainstruct *gain,
             struct autogain_data *peaks, struct autogain_data *peaksave);
int autogain_initialising(TVK_ARGS);
int autogain_readpeaks(const char *file, struct autogain_data *peaks);
int autogain_writepeaks(const char *file, struct autogain_data *peaks);

/* Defined by the generated code. */
extern char *specnames[];
int event(TVK_ARGS);
int event_init(TVK_ARGS);
int event_exec(TVK_ARGS);
int sortword_init(TVK_ARGS);
int flush_maps(TVK_ARGS);
int sync_spectra_fast(TVK_ARGS);
int sync_spectra_slow(TVK_ARGS);
int perform_autogain(TVK_ARGS);
int autogain_event(TVK_ARGS);       /* with an *AUTOGAIN section */

#ifdef __cplusplus
}
#endif
#undef TVK_ARGS
#endif
