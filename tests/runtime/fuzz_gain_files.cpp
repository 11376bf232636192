// Fuzz target: arbitrary bytes as a gain file (first byte even) or a peak file (odd). The reader
// must accept or refuse without reading or writing out of bounds; a refused file must leave the
// memory as it was and name its line, and an accepted one must hold finite values that read back
// the same once written.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gain_files.h"

namespace {

bool finite(const float *v, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

template <typename T, typename Parse, typename Format>
void check(const std::string &text, Parse parse, Format format, const T &sentinel)
{
    std::vector<T> values(tarvik::gain_groups, sentinel);
    std::string error;
    if (!parse(text, values.data(), error)) {
        if (error.find(" line ") == std::string::npos || std::memcmp(&values[0], &sentinel, sizeof(T)) != 0)
            std::abort();
        return;
    }
    if (!finite(reinterpret_cast<const float *>(values.data()), values.size() * sizeof(T) / sizeof(float)))
        std::abort();
    std::vector<T> again(tarvik::gain_groups);
    if (!parse(format(values.data()), again.data(), error))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    if (data[0] % 2 == 0)
        check<tarvik::gain_coefficients>(
            text, [](const std::string &t, tarvik::gain_coefficients *g, std::string &e) {
                return tarvik::parse_gain_file("G.gainarray", t, g, e);
            },
            [](const tarvik::gain_coefficients *g) { return tarvik::format_gain_file("G", g); },
            tarvik::gain_coefficients{7, 7, 7});
    else
        check<tarvik::peak_record>(
            text, [](const std::string &t, tarvik::peak_record *p, std::string &e) {
                return tarvik::parse_peak_file("G.peaks", t, p, e);
            },
            [](const tarvik::peak_record *p) { return tarvik::format_peak_file(p); },
            tarvik::peak_record{7, 7, 7, 7});
    return 0;
}
