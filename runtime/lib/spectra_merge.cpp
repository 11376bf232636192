// Adding saved spectra into the spectra of a new sort.
#include <cstdint>
#include <cstring>

#include "spectra.h"
#include "spectra_file.h"

namespace tarvik {

// Checks every saved spectrum before adding any, so one changed shape leaves all current spectra
// untouched; a saved spectrum with no current name is moved into kept.
merge_report merge_saved_spectra(std::vector<stored_spectrum> &saved)
{
    merge_report report;
    for (stored_spectrum &s : saved) {
        spectrum *now = spectra_find(s.def.name);
        if (!now)
            report.kept.push_back(std::move(s));
        else if (!now->def.same_shape(s.def))
            report.changed.push_back(s.def.name);
    }
    if (!report.changed.empty())
        return report;
    for (stored_spectrum &s : saved) {
        spectrum *now = spectra_find(s.def.name);
        // Names moved into kept find nothing here; an empty saved spectrum adds nothing.
        if (!now || s.data.empty())
            continue;
        add_channels(now->data, s.data.data(), static_cast<size_t>(s.def.space / s.def.precision), s.def.precision);
    }
    return report;
}

} // namespace tarvik
