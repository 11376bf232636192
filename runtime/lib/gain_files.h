// The text files of the gain calibration: NAME.gainarray, the (a, b, c) coefficients of every
// group number, and the peak files, the positions and widths of the two reference peaks that
// the automatic gain matching looks for in each group's raw spectrum.
#pragma once

#include <string>

namespace tarvik {

constexpr int gain_groups = 1024;

struct gain_coefficients {
    float a, b, c;   // calibrated value = a + b x + c x^2
};

struct peak_record {
    float c1, w1, c2, w2;   // centroids and widths (FWHM) of the two peaks, raw channels
};

// "NAME 1024", then 1024 lines "group a b c". Every group number once; the values finite. The
// whole file is checked before anything is stored in out; false with the file and line.
bool parse_gain_file(const std::string &path, const std::string &text, gain_coefficients *out,
                     std::string &error);
std::string format_gain_file(const std::string &name, const gain_coefficients *gains);

// "N" (1 to 1024), then N lines "group c1 w1 c2 w2": group numbers below 1024, each once, the
// values finite and the widths not negative. Groups not listed are zero. Checked whole before
// anything is stored in out (1024 records); false with the file and line.
bool parse_peak_file(const std::string &path, const std::string &text, peak_record *out, std::string &error);
std::string format_peak_file(const peak_record *peaks);

} // namespace tarvik
