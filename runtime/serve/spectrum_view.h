// What a page shows of a spectrum: a window of its cells summed into bins at about the page's
// pixel size, so that a 4096 x 4096 matrix shown on 500 pixels costs 500 x 500 numbers, and
// the changes between two readings of a view as a compact delta.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "setup_files.h"

namespace tarvik::serve {

// Most bins on a side of a 2-D view: more than a screen has pixels.
constexpr long max_view_side = 2048;
// Most bins of a 1-D view: every channel a 1-D axis can declare; a flat 3-D one is binned.
constexpr long max_view_bins_1d = 65536;

// As asked: "NAME" (all of it, at full resolution within the limits above) or
// "NAME,X0,X1,Y0,Y1,W,H": cells X0 to X1 and Y0 to Y1 (end exclusive; -1: to the end) drawn on
// W x H pixels (0: full resolution). A 1-D spectrum ignores Y0, Y1 and H.
struct view_request {
    std::string name;
    long x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    long w = 0, h = 0;
    bool operator==(const view_request &) const = default;
};

// False (and a reason) for a request that is not one of the two forms.
bool parse_view(const std::string &text, view_request &out, std::string &why);

// The bins of a view: gx x gy bins of bx x by cells, the first starting at cell (x0, y0). Bins
// start at multiples of their size, so a panned view keeps the bins it still shows.
struct view_geometry {
    long x0 = 0, y0 = 0, bx = 1, by = 1, gx = 0, gy = 0;
    bool operator==(const view_geometry &) const = default;
};

// The spectrum is shown as nx x ny cells (ny 1 for a 1-D one).
view_geometry geometry_of(long nx, long ny, const view_request &r);

// A share of a view's bin rows (x): those i with i % count == index.
struct bin_stripe {
    long index = 0, count = 1;
};

// The sum of the cells of each bin, x outer and y inner, of a spectrum shown as nx x ny cells
// (a symmetric one unfolded). With a stripe of a 2-D one, only its rows are summed and OUT (of
// the view's size: the last reading) keeps the others.
void bin_cells(const spectrum_def &d, const unsigned char *data, long nx, long ny, const view_geometry &g,
               std::vector<long long> &out, bin_stripe part = {});

// What turns SENT into NOW (of the same size), base64 of varint pairs: the number of bins
// skipped since the last changed one, then the change, zigzag-coded. Empty when nothing changed.
std::string encode_delta(const std::vector<long long> &sent, const std::vector<long long> &now);
// The reverse, for tests and scripts: false when the text is not a delta of a grid of that size.
bool apply_delta(const std::string &delta, std::vector<long long> &grid);

} // namespace tarvik::serve
