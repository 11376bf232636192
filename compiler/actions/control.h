// Control statements of the generated program: the line bookkeeping before each command and
// the end of an event.
#ifndef TARVIK_ACTIONS_CONTROL_H
#define TARVIK_ACTIONS_CONTROL_H

#include <string>

// " linenumber=%d;" and, when the source file changes, the file's name ("sortfile" for the
// main input).
void do_linenumber(int line, const std::string &file);
void do_endevent();
// Forgets the file last written, at the start of a run.
void reset_linenumber();

#endif
