// The sorter's side of the plug-in interface: the control block, the data and the routines of
// tarvikcntl.h that a loaded plug-in binds to by name. They are defined with C linkage in
// host_interface.cpp; the sorter is linked so that its symbols are visible to what it loads.
#pragma once

#include "tarvikcntl.h"

namespace tarvik {

// The control block that sort_cntl points at.
sort_cntl_struct &host_control();

// Sets the run-file record of input stream 1..4 (a DISC file); false when the stream is out of
// range or the name does not fit the record.
bool host_set_input_file(int stream, const char *path);
// The same for a tape file: its volume and its name, pattern or list of names.
bool host_set_input_run(int stream, const char *volume, const char *name);
// The stream's tape drive; false when it does not fit.
bool host_set_input_drive(int stream, const char *drive);

// input_get_next_block hands its calls to this routine; without one it reports the end of data.
using next_block_fn = int (*)(int stream);
void host_set_next_block(next_block_fn fn);

// While set, a disc read that a signal interrupts returns at once (the input threads are being
// ended); otherwise it is resumed unless the sort was asked to stop.
void host_cancel_reads(bool cancel);

// Resets the plug-in-visible state of one sort: counters, descriptors, block pointers.
void host_reset();

} // namespace tarvik
