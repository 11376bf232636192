// The search and fit of the two reference peaks in a detector's raw spectrum, and the gain
// that puts them on their reference channels.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

// A peak as fitted: centroid and FWHM in channels (channel i holds the raw value i), and its
// counts above the background.
struct fitted_peak {
    double centroid = 0, fwhm = 0, area = 0;
};

enum class peak_failure { none, too_few_counts, no_peak, wrong_order };

const char *peak_failure_text(peak_failure f);

struct peak_result {
    peak_failure failure = peak_failure::none;
    fitted_peak peak;
    std::string why;   // the failure with its numbers, empty when found
};

// The strongest peak whose maximum lies in channels lo..hi, fitted as a Gaussian on a linear
// background. fwhm is the width expected (channels); a peak of fewer than min_area counts is
// refused.
peak_result find_peak(const std::vector<double> &counts, double lo, double hi, double fwhm, double min_area);

// Where the two peaks are expected in the raw spectrum and where they belong.
struct peak_expectation {
    double position1, fwhm1, position2, fwhm2;   // raw channels
    double reference1, reference2;               // channels of the calibrated spectrum
};

struct gain_match {
    peak_failure failure = peak_failure::none;
    std::string why;
    fitted_peak peak1, peak2;
    double a = 0, b = 1;   // calibrated value = a + b * raw
};

// Each peak is looked for within deviation times half the expected distance between the two
// peaks of its expected position. A calibrated value v is counted in channel (int)v, so the
// coefficients put each peak on the middle of its reference channel (reference + 0.5).
gain_match match_peaks(const std::vector<double> &counts, const peak_expectation &e, double min_area,
                       double deviation);

} // namespace tarvik
