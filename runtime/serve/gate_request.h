// A gate change sent to `tarvik serve`: the windows of a 1-D gate map or the polygons of a 2-D
// one, one a line:
//     window LO HI
//     polygon X1 Y1 X2 Y2 X3 Y3 ...
// checked against the map's record in "mapinfo" and turned into the record's data lines.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "mapinfo.h"

namespace tarvik::serve {

using corner = std::array<long, 2>;

struct gate_request {
    std::vector<corner> windows;                 // lo, hi
    std::vector<std::vector<corner>> polygons;
};

constexpr size_t max_gates = 255;               // a map byte holds the gate's number
constexpr size_t max_corners = 1000;

// False with the reason when the text is not a list of windows or polygons.
bool parse_gate_request(const std::string &text, gate_request &out, std::string &error);

// False with the reason when the gates do not suit the map (its kind and range).
bool check_gate_request(const gate_request &g, const map_record &r, std::string &error);

// The record's data lines for the gates.
std::string gate_data_lines(const gate_request &g, const map_record &r);

} // namespace tarvik::serve
