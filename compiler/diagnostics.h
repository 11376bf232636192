// Diagnostics of sortgen: the catalogue, the condition code and the one routine that reports.
#ifndef TARVIK_DIAGNOSTICS_H
#define TARVIK_DIAGNOSTICS_H

#include <cstdio>

#include "catalogue.h"

// Every catalogue code, numbered in the order of the catalogue list.
#define TARVIK_DIAG_CODE(code, severity, text) code,
enum class Diag { TARVIK_CATALOGUE(TARVIK_DIAG_CODE) };
#undef TARVIK_DIAG_CODE

enum Severity { WARNING = 4, ERROR = 8 };

// Which source line a report shows.
enum WhichBuffer { NO_LINE = 0, CURRENT_LINE = 1, PREVIOUS_LINE = 2 };

extern int condcode;    // OR of the severities reported so far: 0, 4, 8 or 12
extern int trace;       // trace level set by *TRACE, 0 to 3
extern FILE *yyerfp;    // the diagnostic stream

// The catalogue text of a code ("P1 : maximum name length exceeded") and its usual severity.
const char *diag_text(Diag code);
int diag_severity(Diag code);

// True while no error has been reported, that is while C text may still be generated.
inline bool generating() { return condcode <= 7; }

void setcc(int errcode);
void sort_error(const char *error_text, const char *error_word, int whichbuffer, int errcode);
// Reports a catalogue code with its usual severity.
void report(Diag code, const char *error_word, int whichbuffer);

// The line of a statement whose last token may or may not have been followed by the parser's
// look-ahead: the previous line when the look-ahead is the newline that ended it, else the
// current one.
int statement_line();

void yyerror(const char *message);
void yywhere();

#endif
