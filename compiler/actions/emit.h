// The generated files and the state that every code generator shares.
//
// Every line of generated C goes through emit(), so the output is deterministic. Templates that
// begin with "%.*s" take (indent, blanks) first: the line starts with min(indent, 24) blanks.
#ifndef TARVIK_ACTIONS_EMIT_H
#define TARVIK_ACTIONS_EMIT_H

#include <cstdio>

constexpr int TRIGGERS = 64;             // trigger numbers 0 to 63
constexpr int MAX_LOOP_NESTING = 32;     // list loops open at once
constexpr int SYNC_FAST_LIMIT = 65536;   // bytes per spectrum synchronised in the fast list

extern const char blanks[];              // 24 blanks, the indentation string
extern int indent;
extern int nesting;
extern int maxnesting;
extern int maxloopnesting;
extern int loop_open_brackets[MAX_LOOP_NESTING + 1];
extern unsigned expr_defines_count;
extern int triggers_defined[TRIGGERS];
extern int current_trigger;
extern int autogain_defined;

// The three C files; null until do_init() has opened them.
extern FILE *code_file;
extern FILE *data_file;
extern FILE *init_file;

// Opens a generated file for writing; one that cannot be created ends the run with status 8.
FILE *open_generated_file(const char *name);

void emit(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
