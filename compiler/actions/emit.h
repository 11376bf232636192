// The generated files and the state that every code generator shares.
//
// Every line of generated C goes through emit() or the code_ helpers below, so the output is
// deterministic. The event code is indented by the blocks it has open: a line starts with one
// blank per open block (at most 24) and one more; `indent` counts the open blocks.
#ifndef TARVIK_ACTIONS_EMIT_H
#define TARVIK_ACTIONS_EMIT_H

#include <cstdio>

constexpr int TRIGGERS = 64;             // trigger numbers 0 to 63
constexpr int MAX_LOOP_NESTING = 32;     // list loops open at once
constexpr int SYNC_FAST_LIMIT = 65536;   // bytes per spectrum synchronised in the fast list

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

// A line of the event code at the current depth; the helper writes the indentation and the newline.
void code_line(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The indentation and the start of a line of the event code, which the caller ends with emit().
void code_start(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A line that opens a block: the lines after it are one deeper.
void code_open(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The closing brace of the innermost block, at its depth; the lines after it are one shallower.
void code_close();

#endif
