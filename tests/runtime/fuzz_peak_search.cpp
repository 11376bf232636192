// Fuzz target: the peak search over arbitrary spectra. The first 12 bytes give the expected
// positions and widths of the two peaks and the deviation (one byte each, scaled, or as it falls
// for the positions); the rest are the channels, 16-bit signed counts (an autogain command may
// decrement). The search must end, and what it finds must be finite and in the spectrum's range.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "peak_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12)
        return 0;
    uint16_t head[6];
    std::memcpy(head, data, sizeof head);
    std::vector<double> counts;
    for (size_t i = 12; i + 1 < size; i += 2) {
        int16_t v;
        std::memcpy(&v, data + i, 2);
        counts.push_back(v);
    }
    tarvik::peak_expectation e{head[0] / 8.0, head[1] / 256.0, head[2] / 8.0, head[3] / 256.0, 122, 1408};
    double deviation = head[4] / 4096.0, min_area = head[5] % 200;
    tarvik::gain_match g = tarvik::match_peaks(counts, e, min_area, deviation);
    if (g.failure != tarvik::peak_failure::none)
        return 0;
    for (const tarvik::fitted_peak *p : {&g.peak1, &g.peak2})
        if (!std::isfinite(p->centroid) || !(p->fwhm > 0) || !std::isfinite(p->fwhm) || !(p->area >= min_area) ||
            p->centroid < -1000 || p->centroid > static_cast<double>(counts.size()) + 1000)
            std::abort();
    if (!std::isfinite(g.a) || !std::isfinite(g.b) || !(g.b > 0))
        std::abort();
    return 0;
}
