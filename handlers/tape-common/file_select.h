/* Choosing tape files by the text of a run-file record: a name, a pattern, a list of elements
 * joined by "," (one file after another) or "-" (every file from one to another). */
#ifndef TARVIK_FILE_SELECT_H
#define TARVIK_FILE_SELECT_H

#include "runfile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when name matches pattern: "?" is any one character, "*" any run of characters, and a
 * bracket group "[A,B,a-e,8-10]" any one of its alternatives (text, a range of characters, a
 * range of decimal numbers written without leading zeros); other characters match themselves,
 * case included. 0 otherwise. */
int patternMatch(const char *pattern, const char *name);

/* Whether the tape file name is to be opened under the list pattern, which is record's file_name:
 * 1 take it, 0 skip it, -1 the list has run out. The element being worked on starts at
 * record->filename_pointer; record->last_file_name holds the file opened last under it (empty
 * when none). Moving on to a later element updates both. */
int is_fileok(const char *pattern, const char *name, datarec *record);

/* 1 when a name holds "*", "?", "-", "," or "[": the library then asks is_fileok. */
int is_wildcard(const char *name);

#ifdef __cplusplus
}
#endif
#endif
