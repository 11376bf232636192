// What the control statements of a sort program need from the runtime beyond their C entry
// points: whether a sort starts its spectra anew, refusing a sort from the program's
// initialisation, and the report of a sort program that crashes.
#pragma once

#include <string>

namespace tarvik {

// Set by the sorter from -c: the saved spectra (and what EXEC routines keep on disc) start anew.
void set_clearing_sort(bool clear);
bool clearing_sort();

// Set by the sorter from --local-cube: a share of a sort keeps its EXEC sym4d hypercube in its
// own directory, under the file's last name, whatever directory the program names.
void set_local_cube(bool local);
bool local_cube();

// An EXEC routine whose initialisation fails refuses the sort: the message is logged, the input
// ends before its first block and the sorter saves nothing.
void refuse_sort(const std::string &why);
bool sort_refused();

// On a crash of the sort program (SIGSEGV, SIGFPE, SIGBUS, SIGILL) the sorter says at which line
// of the sort program it was, then dies of the signal as it would have.
void report_crashes_with_line();

} // namespace tarvik
