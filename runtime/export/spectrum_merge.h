// Adds the spectra of separate sorts of the same program channel by channel.
#pragma once

#include "spectrum_data.h"

#include <string>

namespace tarvik {

struct MergeOverflow {
    uint64_t channels = 0;   // channels whose sum exceeds what their precision holds
    uint64_t first_cell = 0; // storage index of the first of them
};

bool same_shape(const Spectrum &a, const Spectrum &b);

// Adds add into sum. A spectrum of another shape or precision is refused with a message and sum
// is left as it was. A channel whose sum does not fit its precision keeps the largest count it
// can hold and is counted in overflow, so that no sum wraps silently.
std::string merge_into(Spectrum &sum, const Spectrum &add, MergeOverflow &overflow);

// "channel 12" or "channel 3 7" for a storage index, for the user.
std::string cell_text(const Spectrum &spectrum, uint64_t index);

} // namespace tarvik
