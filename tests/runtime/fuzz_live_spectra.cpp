// Fuzz target: arbitrary bytes as a sort directory's live spectra file. The reader must accept or
// refuse it without reading outside the mapping, and every channel of what it accepts must lie
// inside the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "live_spectra.h"
#include "memory_file.h"

namespace {

volatile long long channel_sum;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static memory_file file;
    file.write(data, size);
    tarvik::live_view v;
    std::string error;
    if (!v.open(file.path, error))
        return 0;
    long long sum = v.state() + v.blocks() + v.events();
    for (const tarvik::live_spectrum &s : v.spectra()) {
        if (s.def.space < 0 || s.def.precision < 1)
            std::abort();
        for (long long i = 0; i < s.def.space; i++)
            sum += s.data[i];
    }
    channel_sum = sum;   // keeps the reads of every channel
    return 0;
}
