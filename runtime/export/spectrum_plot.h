// Draws a spectrum into a PNG picture with gnuplot: a 1-D spectrum as histogram steps, a 2-D
// spectrum as a heat map with a colour scale.
#pragma once

#include "spectrum_data.h"

#include <string>

namespace tarvik {

struct PlotOptions {
    std::string output;      // the PNG file
    bool log = false;        // counts (or the colour scale) on a logarithmic axis
    bool ranged = false;     // draw only channels lo..hi of x (and of y for a 2-D spectrum)
    int lo = 0, hi = 0;
    std::string gnuplot = "gnuplot";
};

// "LO:HI" with 0 <= LO <= HI into the options; false for anything else.
bool parse_plot_range(const std::string &text, PlotOptions &options);

// Returns an empty string when the picture was written, else a message for the user.
std::string plot_spectrum(const Spectrum &spectrum, const PlotOptions &options);

} // namespace tarvik
