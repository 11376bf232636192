// The spectra of a sort: memory spectra in one arena in "specinfo" order (spbase is its start),
// disc spectra in a second mapping, both zero until filled.
#pragma once

#include <string>
#include <vector>

#include "setup_files.h"

namespace tarvik {

struct spectrum {
    spectrum_def def;
    unsigned char *data = nullptr;   // def.space bytes
};

// Lays the spectra out; false with a message when the memory cannot be had.
bool spectra_setup(const std::vector<spectrum_def> &defs, std::string &error);
void spectra_release();

std::vector<spectrum> &spectra_all();
spectrum *spectra_find(const std::string &name);   // any case

// Sum of the channel values.
long long spectrum_total(const spectrum_def &def, const unsigned char *data);

} // namespace tarvik
