// The DOLOOP header checks: nesting, loop variables, and constant bounds that cannot end.
#ifndef TARVIK_SEMANTICS_DOLOOPS_H
#define TARVIK_SEMANTICS_DOLOOPS_H

#include <string>

#include "semantics/limits.h"

// Argument kinds of a DOLOOP bound.
enum LoopArgType { LOOPARG_INTEGER = 0, LOOPARG_SORTWORD = 1 };

// Checks a DOLOOP header at nesting level `nestlevel` (0 for the outermost): the loop variable
// against those of the enclosing loops (C94) and the depth (C18); constant bounds with a step
// of 0 (C19) or that never end (C20); bounds that are sortwords draw the warning C101.
void check_doloop(int nestlevel, const std::string &loopvar, const std::string loopargs[3],
                  const int argtypes[3]);

#endif
