// Event output to the four output streams.
#ifndef TARVIK_ACTIONS_OUTPUT_H
#define TARVIK_ACTIONS_OUTPUT_H

// The functions of every output stream in use, written after the routines.
void write_output_stream_functions();
// The per-event resets of the streams in use, inside sortword_init().
void write_output_stream_resets();

#endif
