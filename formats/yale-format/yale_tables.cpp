/*
 * Storage for the Yale wiring tables. clear_tables empties every group and marks every address
 * word as wired to no group and no item (-1).
 */
#include "yale_tables.h"

namespace yale {

int groups_defined[n_address_words];
int items_defined[n_address_words];
int groups_len[n_groups];

void clear_tables()
{
    for (int g = 0; g < n_groups; g++)
        groups_len[g] = 0;
    for (int w = 0; w < n_address_words; w++)
        groups_defined[w] = items_defined[w] = -1;
}

} // namespace yale
