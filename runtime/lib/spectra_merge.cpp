// Adding saved spectra into the spectra of a new sort.
#include <cstdint>
#include <cstring>

#include "spectra.h"
#include "spectra_file.h"

namespace tarvik {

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
        if (!now || s.data.empty())
            continue;
        size_t n = static_cast<size_t>(s.def.space / s.def.precision);
        unsigned char *d = now->data;
        const unsigned char *p = s.data.data();
        for (size_t i = 0; i < n; i++) {
            if (s.def.precision == 1) {
                d[i] = static_cast<unsigned char>(d[i] + p[i]);
            } else if (s.def.precision == 2) {
                uint16_t a, b;
                std::memcpy(&a, d + 2 * i, 2);
                std::memcpy(&b, p + 2 * i, 2);
                a = static_cast<uint16_t>(a + b);
                std::memcpy(d + 2 * i, &a, 2);
            } else {
                uint32_t a, b;
                std::memcpy(&a, d + 4 * i, 4);
                std::memcpy(&b, p + 4 * i, 4);
                a += b;
                std::memcpy(d + 4 * i, &a, 4);
            }
        }
    }
    return report;
}

} // namespace tarvik
