// Declarations of the generated program, written when every table is complete.
#ifndef TARVIK_ACTIONS_DECLARATIONS_H
#define TARVIK_ACTIONS_DECLARATIONS_H

#include <string>

// The data declarations, event_init(), "initdata.sort", "adcwords" and event_exec().
void do_decs();

// Steps of do_decs that live in their own files.
void write_spectrum_enumeration();
void write_spectrum_bases();
// Sizes local data, allocates it in event_init() and places the maps, arrays and gains.
unsigned size_local_data();
unsigned sortword_segment_size();
void write_local_data_allocation(unsigned segment1, unsigned segment2);
void write_gains();
void write_arrays();
void write_gatemaps();
void write_arraylists();
// The write-back lines of flush_maps() for the arrays declared SAVE.
void write_flush_map_lines();
// The sortwords in local data segment 1, with their init lines.
void write_sortwords();
// The word list file "adcwords".
void write_adcwords();
// The C element type of a spectrum channel of this many bytes.
const char *channel_type(int precision);

#endif
