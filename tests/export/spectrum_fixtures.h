// Small spectra and file helpers shared by the spectrum tool tests.
#pragma once

#include "spectrum_data.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tarvik_test {

inline tarvik::Spectrum make_spectrum(const std::string &name, int type, int precision, int nx, int ny, int nz,
                                      size_t cells)
{
    tarvik::Spectrum s;
    s.name = name;
    s.type = type;
    s.precision = precision;
    s.nx = nx;
    s.ny = ny;
    s.nz = nz;
    s.cells.assign(cells, 0);
    return s;
}

// Runs write on a temporary file and returns what it wrote, with the writer's message.
template <typename Write> std::vector<unsigned char> written_bytes(Write write, std::string &message)
{
    FILE *f = std::tmpfile();
    message = write(f);
    std::vector<unsigned char> bytes;
    std::rewind(f);
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

inline uint32_t word_at(const std::vector<unsigned char> &b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

} // namespace tarvik_test
