// Every fixed capacity of the symbol tables, each with why it is what it is, and the one check
// that refuses what would go past one.
#ifndef TARVIK_SEMANTICS_LIMITS_H
#define TARVIK_SEMANTICS_LIMITS_H

#include <cstddef>
#include <string>

#include "diagnostics.h"

// The name register and the event formats.
constexpr int MAX_SORT_NAMES = 1000;      // names of every declared kind, kept apart
constexpr int ADDRESS_WORDS = 16384;      // word addresses 0 to 0x3FFF of single words
constexpr int MAX_SINGLES = 200;          // single parameters
constexpr int MAX_GROUPS = 1024;          // group declarations
constexpr int GROUP_NUMBERS = 1024;       // group numbers 0 to 1023
constexpr int MAX_ITEM_NAMES = 1024;      // distinct item names
constexpr int MAX_GROUP_ITEMS = 256;      // items of one group
constexpr int MAX_ITEM_GROUPS = 32;       // groups sharing one item name
constexpr int MAX_GROUP_BITS = 1008;      // 63 data words of items, beside the group's header word

// Sortwords, lists and $-names.
constexpr int MAX_SORTWORDS = 512;          // declared and automatic sortwords together
constexpr int MAX_PARAMLISTS = 64;          // parameter lists of the run
constexpr int COMMAND_LEVELS = 20;          // nesting levels 0 to 19 of the command blocks
constexpr int MAX_LEVEL_DOLLARWORDS = 256;  // $-names bound at one level
constexpr int MAX_DOLLARWORDS = 256;        // distinct $-names of the run
constexpr int MAX_DOLLAR_LISTS = 32;        // lists one $-name may be bound to

// Spectra.
constexpr int MAX_SPECTRUM_ENTRIES = 4096;  // declarations
constexpr int MAX_SPECTRA = 4096;           // spectra counting every member of a family
constexpr int MAX_DISC_SPECTRA = 32;        // spectra updated on disc
constexpr int MAX_CHANNELS = 65536;         // channels of one axis
constexpr int MAX_FAMILY_NAME = 27;         // room for ".index" in the member names

// *DATA: gates, arrays, gains and array lists.
constexpr int MAX_GATEMAPS = 512;           // gate maps and elliptical gate sets
constexpr int MAX_ARRAYS = 128;             // value arrays and gate arrays together
constexpr int MAX_GAINS = 512;              // gain arrays and gain words together
constexpr int MAX_ARRAYLISTS = 128;         // array lists
constexpr int MAX_LIST_MEMBERS = 128;       // members of one array list
constexpr int GAIN_GROUPS = 1024;           // group numbers 0 to 1023 of a gain or gate array
constexpr int MAX_ELLIPSE_GATES = 256;      // gates of one elliptical set: the generated table's size
constexpr long long MAX_MAP_SPACE = 2147483647;   // bytes of one map or array: an int at run time

// What the parser collects before it hands a statement to the tables.
constexpr int RANGE_SLOTS = 1023;           // numbers of a range list, the terminator included
constexpr int MAX_ITEMS = 1023;             // items of one group statement
constexpr int MAX_TRIGGER = 63;             // trigger numbers 0 to 63
constexpr long long MAX_ARRAY_VALUES = 16777216;   // values of one array: 64 MB in "mapinfo"

// *RUNFILES.
constexpr int MAX_TAPE_NAME = 17;           // a tape volume or file name on the tape's labels
constexpr int MAX_RUNFILE_TEXT = 255;       // the file names of one tape list entry, as written
constexpr int MAX_RUNFILES = 255;           // tape entries of the run

// Commands.
constexpr int MAX_DOLOOP_LEVELS = 8;        // DOLOOPs open at once
constexpr int MAX_CREATELIST_MEMBERS = 64;           // words of one CREATELIST

// Labels, routines and the routines called out of the sort.
constexpr int MAX_LABELS = 64;              // labels of one code unit, in each of its two tables
constexpr int MAX_ROUTINES = 64;            // routines of the run: the CALL graph has a row more
constexpr int MAX_ROUTINE_ARGS = 8;         // arguments of a CALL and dummies of a ROUTINE
constexpr int MAX_CALL_ROWS = 8;            // the main part and seven routines called below it
constexpr int MAX_EXEC_NAMES = 64;          // distinct EXEC routines
constexpr int MAX_USER_ARGS = 64;           // arguments of USER and EXEC, and EXEC's INIT arguments
constexpr int MAX_INDEXED_ARGS = 8;         // name[expression] arguments: _EXPR1 to _EXPR8

// True when `count` is within `max`; past it, reports `code`, whose catalogue text names the
// limit, against `word`.
inline bool check_limit(long long count, long long max, Diag code, const std::string &word, int line)
{
    if (count <= max)
        return true;
    report(code, word.c_str(), line);
    return false;
}

// The same check for a table of `used` entries about to take one more.
inline bool check_room(std::size_t used, long long max, Diag code, const std::string &word, int line)
{
    return check_limit(static_cast<long long>(used) + 1, max, code, word, line);
}

#endif
