// Labels, routines, their dummy arguments, the CALL graph and the EXEC routine names.
#ifndef TARVIK_SEMANTICS_ROUTINES_H
#define TARVIK_SEMANTICS_ROUTINES_H

#include <string>
#include <vector>

#include "semantics/limits.h"

// Empties every table of this file, at the start of a run.
void reset_routine_tables();

// Labels of the code unit being read: GOTO names one ahead, LABEL defines it, where each of
// its GOTOs can reach it without entering a block.
bool declare_label(const std::string &name);
bool define_label(const std::string &name, int current_level);
// Entering or leaving a block, called at the level before the change; which of the two it was
// shows by the level that follows.
void reset_labels(int level);
// C35 for every label a GOTO named that was never defined; true when there was none.
bool check_labels();
// Starts the next code unit: forgets the labels and the dummy arguments.
void init_routine();

// CALL routine(args): the arguments are names of words. False after a report.
bool declare_routine(const std::string &name, const std::vector<std::string> &args);
// One dummy of the ROUTINE header being read.
bool declare_dummy_arg(const std::string &routine, const std::string &arg);
// The ROUTINE header, after its dummies: the code that follows belongs to this routine.
bool define_routine(const std::string &name, int numargs);
// At the end of *COMMANDS: routines never defined, recursion and chains too deep.
bool check_routines();

// True when the name is a dummy argument of the routine being defined, with its sortword type.
bool search_dummy_arg_names(const std::string &name, int *type = nullptr);
bool search_routine_names(const std::string &name);

// EXEC routine names, once each, in order of first use.
void store_execname(const std::string &name);
const std::vector<std::string> &inquire_execroutines();

// The sortword, $-name and list tables at trace level 2.
void prcommandsinfo();

#endif
