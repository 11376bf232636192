// Helpers that every symbol table uses: lookup by name in definition order, and the
// "@%X" form in which word addresses appear in diagnostics.
#ifndef TARVIK_SEMANTICS_TABLE_HELPERS_H
#define TARVIK_SEMANTICS_TABLE_HELPERS_H

#include <climits>
#include <cstdio>
#include <string>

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
