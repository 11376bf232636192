// Event output to the four output streams.
#ifndef TARVIK_ACTIONS_OUTPUT_H
#define TARVIK_ACTIONS_OUTPUT_H

#include <string>
#include <vector>

// An OUTPUT statement on stream 1 to 4: its start, then what it writes, then its end.
void do_output_start(int stream);
void do_output_event();
// A group by name (type 1) or a parameter list (type 0).
void do_output_param(const std::string &name, int type);
// Selected items of a group (type 1) or of every group of a group list (type 0).
void do_output_group(const std::string &name, int type, const std::vector<std::string> &items);
// A new group whose number is the temporary `expr` and whose items are the words given (word
// sortwords, single parameters or $name.item).
void do_output_variable_group(const char *expr, const std::vector<std::string> &words);
void do_output_end();

// The functions of every output stream in use, written after the routines.
void write_output_stream_functions();
// The per-event resets of the streams in use, inside sortword_init().
void write_output_stream_resets();
// The declarations of the stream functions, ahead of their first use.
void write_output_stream_prototypes();

#endif
