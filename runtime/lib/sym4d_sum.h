// The EXEC sym4d hypercubes of several sorts of one program added into one file: the cube that
// one sort of all their input would leave, with the spectra that sort would set from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvik {

struct sym4d_total {
    int channels = 0;
    std::vector<uint64_t> projection;   // per channel, from the summed cells
    std::vector<uint64_t> allocation;   // cells in use, by their highest channel
    uint64_t saturated = 0;             // counts lost to cells that reached 2^32 - 1
};

// Adds the cube files `parts` into a new cube written to fd (an empty file), a stretch of cells
// at a time and only where a part holds data, so that memory stays a few stretches whatever the
// cube's size. Cubes of different channel counts, or one that is not a sound cube, are refused
// with a message naming the file; fd's content is then undefined.
bool sym4d_add_files(const std::vector<std::string> &parts, int fd, sym4d_total &total, std::string &error);

} // namespace tarvik
