// Adding the channels of one saved spectrum into another's.
#include <cstdint>
#include <cstring>

#include "spectra_file.h"

namespace tarvik {

// Channel by channel, wrapping as the sort's own increments do, so that sums of the parts of a
// run equal the sort of the whole.
void add_channels(unsigned char *d, const unsigned char *p, size_t n, int precision)
{
    for (size_t i = 0; i < n; i++) {
        if (precision == 1) {
            d[i] = static_cast<unsigned char>(d[i] + p[i]);
        } else if (precision == 2) {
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

} // namespace tarvik
