// Readers of the setup files that sortgen leaves in the sort directory: "specinfo" (the
// spectra) and "runinfo" (the run files).
#pragma once

#include <string>
#include <vector>

namespace tarvik {

struct spectrum_def {
    std::string name;     // lower case, "name" or "name.3" for a member of an indexed family
    int type = 0;         // 0 1D, 1 2D, 2 symmetric 2D, 3 3D, 4 symmetric 3D
    int precision = 0;    // bytes per channel: 1, 2 or 4
    long long space = 0;  // bytes
    int disc = 0;         // 1: a disc spectrum
    int base[3] = {};
    int chans[3] = {};

    int dimensions() const { return type == 0 ? 1 : type <= 2 ? 2 : 3; }
    bool same_shape(const spectrum_def &o) const;
};

// Largest spectrum the runtime accepts, a guard against a damaged "specinfo".
constexpr long long max_spectrum_bytes = 1LL << 34;
// Longest spectrum name: the saved spectra file keeps the length in a byte's range.
constexpr size_t max_spectrum_name_length = 255;

// Most channels of one axis: what a sort program can declare.
constexpr int max_axis_channels = 65536;
// Most cells of one spectrum: the generated code addresses a cell with an int.
constexpr long long max_spectrum_cells = 2147483647;

// The cells that the update code of the spectrum's type addresses (a symmetric one keeps the
// triangle or tetrahedron x >= y >= z of its x axis).
long long spectrum_cells(const spectrum_def &d);
// Why a spectrum's shape cannot be held (an axis too long, too many cells, a space that does not
// hold its cells); empty when it is sound.
std::string spectrum_size_problem(const spectrum_def &d);

// Each returns false with a message naming the file and line on a malformed record.
bool read_specinfo(const std::string &path, std::vector<spectrum_def> &out, std::string &error);

struct run_entry {
    std::string volume;   // DISC for a disc file
    std::string file;
    long first = 0;       // first and last block to sort; 0 = no limit
    long last = 0;
};

// The run-file lines of "runinfo"; a missing file gives no entries.
bool read_runinfo(const std::string &path, std::vector<run_entry> &out, std::string &error);

std::string lower_case(std::string s);

} // namespace tarvik
