// A spectrum as the tools that export, plot and merge spectra see it: its shape from "specinfo"
// and its channels in the order the sort program addresses them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik {

// Spectrum types as "specinfo" numbers them.
enum SpectrumType {
    SPECTRUM_1D = 0,
    SPECTRUM_2D = 1,
    SPECTRUM_2D_SYMMETRIC = 2, // one triangle, x >= y, diagonal included
    SPECTRUM_3D = 3,
    SPECTRUM_3D_SYMMETRIC = 4, // one tetrahedron, x >= y >= z
};

struct Spectrum {
    std::string name;
    int type = SPECTRUM_1D;
    int precision = 4;           // bytes per channel: 1, 2 or 4
    int nx = 0, ny = 0, nz = 0;  // channels per axis; 0 for an axis the type lacks
    int base[3] = {};            // the channel number of each axis's first channel
    std::vector<int64_t> cells;  // in the order the generated code addresses them
};

struct Cell {
    int x, y, z;                 // from 0, without the axis bases
    int64_t count;
};

int dimensions(const Spectrum &spectrum);

// The largest count a channel of this precision holds: 8- and 16-bit channels count from 0,
// 32-bit channels are signed so that a spectrum decremented below zero shows it.
int64_t channel_limit(int precision);
int64_t channel_floor(int precision);

// Where the generated code puts channel (x, y, z) in the cells; for the symmetric shapes the
// coordinates must already be sorted (x >= y >= z).
uint64_t cell_index(const Spectrum &spectrum, int x, int y, int z);

// The count of 2-D channel (x, y), 0 past the stored cells; a symmetric spectrum gives the
// same count for (y, x) as for (x, y).
int64_t count_at(const Spectrum &spectrum, int x, int y);

// Calls visit for every cell that lies inside the spectrum's storage, in storage order.
void for_each_cell(const Spectrum &spectrum, const std::function<void(const Cell &)> &visit);

int64_t total_counts(const Spectrum &spectrum);

// "1-D, 1024 channels" or "2-D, 512 x 512 channels, symmetric".
std::string shape_text(const Spectrum &spectrum);

} // namespace tarvik
