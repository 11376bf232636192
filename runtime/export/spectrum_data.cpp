/*
 * Maps channel coordinates to the flat storage order the generated code uses, and walks or sums a
 * spectrum's cells. cell_index is the one place that order is defined: count_at, for_each_cell and
 * the merge code's cell_text all go through it. A cell vector shorter than the shape implies is
 * tolerated, since cells past its end count as absent or zero.
 */
#include "spectrum_data.h"

#include <utility>

namespace tarvik {

int dimensions(const Spectrum &spectrum)
{
    switch (spectrum.type) {
    case SPECTRUM_1D:
        return 1;
    case SPECTRUM_2D:
    case SPECTRUM_2D_SYMMETRIC:
        return 2;
    default:
        // Any type other than 1-D and the two 2-D types, an unknown number included, counts as
        // 3-D.
        return 3;
    }
}

int64_t channel_limit(int precision)
{
    // 1 byte gives 255 and 2 bytes 65535; 4 bytes give the signed 32-bit maximum.
    return precision >= 4 ? INT32_MAX : (int64_t{1} << (8 * precision)) - 1;
}

int64_t channel_floor(int precision)
{
    return precision >= 4 ? INT32_MIN : 0;
}

uint64_t cell_index(const Spectrum &spectrum, int x, int y, int z)
{
    uint64_t ux = x, uy = y, uz = z;
    switch (spectrum.type) {
    case SPECTRUM_1D:
        return ux;
    case SPECTRUM_2D:
        return ux * spectrum.ny + uy;
    case SPECTRUM_2D_SYMMETRIC:
        // Triangle rows: row x starts after 1 + 2 + ... + x cells, so (3, 1) lands at 6 + 1 = 7.
        return ((ux + 1) * ux >> 1) + uy;
    case SPECTRUM_3D:
        return ux * spectrum.ny * spectrum.nz + uy * spectrum.nz + uz;
    default:
        // Tetrahedron: the layers below x hold x(x+1)(x+2)/6 cells, then a triangle for y, so (2,
        // 1, 0) gives 4 + 1 + 0 = 5.
        return ux * (ux + 1) * (ux + 2) / 6 + (uy * (uy + 1) >> 1) + uz;
    }
}

int64_t count_at(const Spectrum &spectrum, int x, int y)
{
    // Only the lower triangle is stored, so the larger coordinate must come first.
    if (spectrum.type == SPECTRUM_2D_SYMMETRIC && y > x)
        std::swap(x, y);
    uint64_t i = cell_index(spectrum, x, y, 0);
    return i < spectrum.cells.size() ? spectrum.cells[i] : 0;
}

namespace {

// The upper bound of the second and third coordinate for a given first one.
int y_end(const Spectrum &s, int x)
{
    return s.type == SPECTRUM_2D_SYMMETRIC || s.type == SPECTRUM_3D_SYMMETRIC ? x + 1 : s.ny;
}

int z_end(const Spectrum &s, int y)
{
    return s.type == SPECTRUM_3D_SYMMETRIC ? y + 1 : s.nz;
}

} // namespace

void for_each_cell(const Spectrum &spectrum, const std::function<void(const Cell &)> &visit)
{
    const uint64_t size = spectrum.cells.size();
    const int dims = dimensions(spectrum);
    for (int x = 0; x < spectrum.nx; x++) {
        int yn = dims >= 2 ? y_end(spectrum, x) : 1;
        for (int y = 0; y < yn; y++) {
            int zn = dims == 3 ? z_end(spectrum, y) : 1;
            for (int z = 0; z < zn; z++) {
                uint64_t i = cell_index(spectrum, x, y, z);
                // Indices grow in the order of the loops, so the first one past the storage ends
                // the whole walk.
                if (i >= size)
                    return;
                visit(Cell{x, y, z, spectrum.cells[i]});
            }
        }
    }
}

int64_t total_counts(const Spectrum &spectrum)
{
    int64_t total = 0;
    for (int64_t c : spectrum.cells)
        total += c;
    return total;
}

std::string shape_text(const Spectrum &spectrum)
{
    std::string text = std::to_string(dimensions(spectrum)) + "-D, " + std::to_string(spectrum.nx);
    if (dimensions(spectrum) >= 2)
        text += " x " + std::to_string(spectrum.ny);
    if (dimensions(spectrum) == 3)
        text += " x " + std::to_string(spectrum.nz);
    text += " channels";
    if (spectrum.type == SPECTRUM_2D_SYMMETRIC || spectrum.type == SPECTRUM_3D_SYMMETRIC)
        text += ", symmetric";
    return text;
}

} // namespace tarvik
