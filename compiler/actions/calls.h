// What the code generators share about the routines being written: whether the code is a
// routine's, and the EXEC routines whose initialisation arguments were defined.
#ifndef TARVIK_ACTIONS_CALLS_H
#define TARVIK_ACTIONS_CALLS_H

#include <string>
#include <vector>

bool in_routine();
// The EXEC routines, lower case, for which EXEC_INIT_ARGS_ was defined.
const std::vector<std::string> &exec_init_names();
void reset_calls();

#endif
