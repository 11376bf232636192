// Helpers that every symbol table uses: lookup by name in definition order, the step that
// every declaration of a name starts with, and the "@%X" form in which word addresses appear
// in diagnostics.
#ifndef TARVIK_SEMANTICS_TABLE_HELPERS_H
#define TARVIK_SEMANTICS_TABLE_HELPERS_H

#include <climits>
#include <cstdio>
#include <string>

#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/limits.h"

// The first entry whose name is `name`; stores its index when asked.
template <typename Table>
bool search_by_name(const Table &table, const std::string &name, int *index)
{
    for (std::size_t i = 0; i < table.size(); i++)
        if (table[i].name == name) {
            if (index)
                *index = static_cast<int>(i);
            return true;
        }
    return false;
}

// The name register holds the names of every kind; a name found there draws P4, as an error
// unless `clash_severity` says less.
inline bool name_unregistered(const std::string &name, int line, int clash_severity = ERROR)
{
    if (!search_sort_names(name))
        return true;
    sort_error(diag_text(Diag::P4), name.c_str(), line, clash_severity);
    return false;
}

// A name declared anew must be new to its own table (else `duplicate`) and to the register.
inline bool name_is_new(const std::string &name, bool in_own_table, Diag duplicate, int line,
                        int clash_severity = ERROR)
{
    if (in_own_table) {
        report(duplicate, name.c_str(), line);
        return false;
    }
    return name_unregistered(name, line, clash_severity);
}

// The whole step: a new name, and room in its table of `used` entries (else `full`).
inline bool new_entry_ok(const std::string &name, bool in_own_table, Diag duplicate, std::size_t used,
                         int max, Diag full, int line)
{
    return name_is_new(name, in_own_table, duplicate, line) && check_room(used, max, full, name, line);
}

// The number of indices from low to high, worked out wide: limits far apart do not fit an int,
// and such a count is held as INT_MAX (or INT_MIN when they run backwards) for the checks to refuse.
inline int index_extent(int low, int high)
{
    long long extent = static_cast<long long>(high) - low + 1;
    return extent > INT_MAX ? INT_MAX : extent < INT_MIN ? INT_MIN : static_cast<int>(extent);
}

inline std::string hex_address(int address)
{
    char text[32];
    std::snprintf(text, sizeof text, "@%X", static_cast<unsigned>(address));
    return text;
}

#endif
