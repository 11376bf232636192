// The frame of the generated program: its files, headers and event loop.
#ifndef TARVIK_ACTIONS_FRAME_H
#define TARVIK_ACTIONS_FRAME_H

// Opens "ccode.sort", "cdata.sort" and "initdata.sort" and writes the headers and common
// declarations; a file that cannot be opened ends the run with status 8.
void do_init();
void do_cginit();
// The head of event(), when the command section begins.
void do_cominit();
// The end of event(), after the main command block.
void do_mainend();
// After the routines: output-stream functions, sortword_init, flush_maps and the spectrum
// synchronisation lists.
void do_commend();
// The trigger tables: one definition at a time, with its single parameters.
void do_trigger(int number);
void do_trigger_word(const char *name);
void do_trigger_end();
// The input loop, written last to the data file.
void write_event_exec();

#endif
