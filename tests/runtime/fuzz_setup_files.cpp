// Fuzz target: arbitrary bytes as one of the files a sorter and the tarvik command read from a
// sort directory ("specinfo", "runinfo", a "mapinfo" record, the saved spectra); the first byte
// picks which. Each reader must answer true or false without reading or writing out of bounds,
// and what it accepts must be sound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mapinfo.h"
#include "memory_file.h"
#include "setup_files.h"
#include "spectra_file.h"

namespace {

void check_specinfo(const std::string &path)
{
    std::vector<tarvik::spectrum_def> defs;
    std::string error;
    if (!tarvik::read_specinfo(path, defs, error))
        return;
    for (const tarvik::spectrum_def &d : defs)
        if (d.space < 0 || d.space > tarvik::max_spectrum_bytes || d.precision < 1 || d.precision > 4)
            std::abort();
}

volatile long long channel_sum;

void check_spectra_file(const std::string &path)
{
    std::vector<tarvik::stored_spectrum> all;
    std::string error;
    if (!tarvik::load_spectra_file(path, all, error))
        return;
    long long sum = 0;
    for (const tarvik::stored_spectrum &s : all) {
        if (s.data.size() != static_cast<size_t>(s.def.space))
            std::abort();
        for (size_t i = 0; i < s.data.size() / static_cast<size_t>(s.def.precision); i++)
            sum += tarvik::channel_value(s, i);
    }
    channel_sum = sum;   // keeps the reads of every channel
}

void check_mapinfo(const std::string &text)
{
    for (const char *name : {"G1", "HIGH", "M", "FIRST", "V2", "R3"}) {
        tarvik::map_record r;
        std::string error;
        if (tarvik::find_map_record(text, name, r, error) &&
            (r.data_begin > r.data_end || r.data_end > text.size() || r.values.size() > tarvik::max_map_values))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static memory_file file;
    if (size < 1)
        return 0;
    file.write(data + 1, size - 1);
    std::vector<tarvik::run_entry> runs;
    std::string error;
    switch (data[0] % 4) {
    case 0: check_specinfo(file.path); break;
    case 1: tarvik::read_runinfo(file.path, runs, error); break;
    case 2: check_mapinfo(std::string(reinterpret_cast<const char *>(data + 1), size - 1)); break;
    default: check_spectra_file(file.path); break;
    }
    return 0;
}
