// The wiring tables that the Yale configuration reader fills and the Yale translator reads:
// address word vsn * 16 + sa to group and item. Filled once by the translator's init.
#pragma once

namespace yale {

constexpr int n_address_words = 256;  // vsn 0-15, sub-address 0-15
constexpr int max_vsn = 15;
constexpr int max_subaddress = 15;
constexpr int n_groups = 256;         // standard groups 0-255
constexpr int group_slots = 16;       // items a group collects per event
constexpr int pair_slots = 8;         // items 0-7 form the four (energy, time) pairs
constexpr int max_record_length = 254;

extern int groups_defined[n_address_words];
extern int items_defined[n_address_words];
extern int groups_len[n_groups];

// Sets every group length to 0 and every address word to no group and no item.
void clear_tables();

} // namespace yale
