// The sort's side of the live spectra (live_spectra.h): the spectra arena as a shared mapping of
// the sort directory's "spectra.live", so that every count is in the page cache the moment it
// is made, readable by other processes and kept when the sort is killed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "live_spectra.h"

namespace tarvik {

// Asks spectra_setup to lay the spectra out in DIR's live file rather than in private memory
// (an empty DIR: in private memory again).
void live_arena_enable(const std::string &dir);
bool live_arena_enabled();

// Makes the live file (state starting) for the spectra, bytes[0] of memory spectra and bytes[1]
// of disc spectra, in that order, and maps it; areas[k] is where area k starts. False with a
// message when the file cannot be made or its room on disc reserved.
bool live_arena_create(const std::vector<spectrum_def> &defs, const size_t bytes[2], void *areas[2],
                       std::string &error);
bool live_arena_active();

// Safe in a signal handler: one store into the mapping.
void live_arena_set_state(live_state state);
void live_arena_progress(uint64_t blocks, uint64_t events);

// The end of the sort: once the spectra are saved the file goes; when they could not be saved it
// stays running, so that the next sort adopts its counts. A process that exits without calling
// this (a refused sort) removes the file: nothing of it was sorted.
void live_arena_finish(bool saved);
// A worker of a sort cut into shares: the file is left in place, finished, for the parent to add
// its spectra straight from it (no spectra file written and read again). False without one.
bool live_arena_leave();
void live_arena_release();

} // namespace tarvik
