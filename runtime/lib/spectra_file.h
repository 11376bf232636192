// The saved spectra of a sort directory, one file for all spectra ("spectra.tvk"; the layout
// is in runtime/README.md). Saving writes a temporary file and renames it over the old one, so
// an interrupted save leaves the previous file whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "setup_files.h"

namespace tarvik {

inline const char *const spectra_file_name = "spectra.tvk";

struct stored_spectrum {
    spectrum_def def;
    std::vector<unsigned char> data;
};

// Channel i of a spectrum's bytes at precision 1, 2 or 4. 8- and 16-bit channels hold counts from
// 0 up; 32-bit channels are read as signed, so that a spectrum decremented below zero shows it.
inline long long channel_value(int precision, const unsigned char *p, size_t i)
{
    switch (precision) {
    case 1:
        return p[i];
    case 2: {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    }
    default: {
        int32_t v;
        std::memcpy(&v, p + 4 * i, 4);
        return v;
    }
    }
}

inline long long channel_value(const stored_spectrum &s, size_t i)
{
    return channel_value(s.def.precision, s.data.data(), i);
}

// A missing file is no error: it gives no spectra.
bool load_spectra_file(const std::string &path, std::vector<stored_spectrum> &out, std::string &error);

struct spectrum_ref {
    const spectrum_def *def;
    const unsigned char *data;
};
bool save_spectra_file(const std::string &path, const std::vector<spectrum_ref> &spectra, std::string &error);
// Whether a save waits until the file is on disc (true); a worker of a parallel sort, whose
// spectra are added up and removed at once, need not.
extern bool spectra_file_sync;

struct merge_report {
    std::vector<std::string> changed;   // saved with another shape than "specinfo" now gives
    std::vector<stored_spectrum> kept;  // saved but no longer defined: carried over unchanged
};

// Adds n channels of a precision (1, 2, 4 bytes) at p into those at d, wrapping as the sort's
// increments do.
void add_channels(unsigned char *d, const unsigned char *p, size_t n, int precision);

// Adds the saved channels into the current spectra (see spectra.h). Nothing is added when a
// shape has changed: the caller must refuse to sort rather than mix the two.
merge_report merge_saved_spectra(std::vector<stored_spectrum> &saved);

} // namespace tarvik
