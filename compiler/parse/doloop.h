// What the grammar calls for a DOLOOP: its variable and bounds, the end of its header and the
// end of its body.
#ifndef TARVIK_PARSE_DOLOOP_H
#define TARVIK_PARSE_DOLOOP_H

// The loop variable's name, or -1 for the default variable LOOP.
void doloop_variable(int name_index);
// The bounds in order (from, to, step): an integer, or a sortword's name.
void doloop_integer_bound(int value);
void doloop_word_bound(int name_index);
void doloop_header_end();
void doloop_end();

// The DOLOOP nesting depth, kept with each statement so that a statement whose parse fails
// leaves the loops it opened.
int doloop_level();
void restore_doloop_level(int level);

#endif
