// The "mapinfo" records that sortgen writes for gate maps and arrays, with the place of each
// record's data in the file so that a writable array can be written back in place.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvik {

struct map_record {
    std::string keyword;          // MAPBITMASK, MAP1D, MAP2D, ARRAY1D..3D, GATEARRAY
    std::string name;
    int prec = 0;
    int base[3] = {};
    int range[3] = {};
    long long space = 0;
    std::vector<double> values;   // the data lines' numbers in file order
    size_t data_begin = 0;        // byte range of the data lines in the file
    size_t data_end = 0;
    size_t line = 0;              // of the record's head
};

// An object that sortgen placed in local data, a line of "initdata.sort": the size and place
// the program gave it, whatever "mapinfo" says now.
struct placed_object {
    std::string kind;             // gatemap1d, gatemap2d, maskmap, intarray, floatarray, gatearray, ...
    std::string name;
    unsigned long long size = 0;  // bytes
    unsigned long long offset = 0;  // from the start of its segment
    size_t line = 0;
};

// Finds the line of the name; false with a message when it is missing or malformed.
bool find_placed_object(const std::string &text, const std::string &name, placed_object &out, std::string &error);

// Largest number of values one record may hold, a guard against a damaged file.
constexpr size_t max_map_values = size_t(1) << 26;

// Finds the record of the name; false with a message when it is missing or malformed.
bool find_map_record(const std::string &text, const std::string &name, map_record &out, std::string &error);

// Reads a whole file; false when it cannot be read.
bool read_text_file(const std::string &path, std::string &text);
// Replaces the file through a temporary file and a rename.
bool replace_text_file(const std::string &path, const std::string &text);
// Writes TEXT as the whole of PATH; false when it cannot.
bool write_text_file(const std::string &path, const std::string &text);

} // namespace tarvik
