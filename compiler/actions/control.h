// Control statements of the generated program: the line bookkeeping before each command, the
// end of an event and counted loops.
#ifndef TARVIK_ACTIONS_CONTROL_H
#define TARVIK_ACTIONS_CONTROL_H

#include <string>

// " linenumber=%d;" and, when the source file changes, the file's name ("sortfile" for the
// main input).
void do_linenumber(int line, const std::string &file);
void do_endevent();
// A counted loop: the variable steps from the first bound towards the second by the third,
// each bound a constant (kind 0) or a sortword; do_endloop closes it.
void do_doloop(const std::string &loopvar, const std::string argptr[3], const int argtype[3]);
void do_endloop();
// Forgets the file last written, at the start of a run.
void reset_linenumber();

#endif
