// Gate maps that a running sort reads anew when "mapinfo" is replaced (tarvik serve saves the
// gates drawn on its page there): checked at every block boundary by the file's time stamp.
#pragma once

#include <cstdint>

namespace tarvik {

// The sorter writes "STAMP EVENTS" here once it has taken the maps of the "mapinfo" of that
// stamp: the gates apply from the event after EVENTS on.
inline const char *const gates_applied_file = "mapinfo.applied";

// The modification time of "mapinfo" in nanoseconds, 0 when it is missing.
long long mapinfo_stamp();

// Called by the gate map readers for each map they filled (dims 1 or 2).
void remember_gate_map(const char *name, void *address, int dims);

// Reads every remembered map again when "mapinfo" has changed since they were read.
void reload_changed_gate_maps(uint64_t events);

} // namespace tarvik
