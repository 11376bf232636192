// The peak search and fit on synthetic spectra: lines of known centroid, width and area, with
// and without a Compton background and counting noise.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "peak_search.h"

namespace {

using tarvik::peak_failure;

constexpr int channels = 4096;

struct line {
    double centroid, sigma, area;
};

// Expected counts per channel: the lines, integrated over each channel, on a background of
// `flat` counts per channel with a Compton continuum (a shelf below each line's edge).
std::vector<double> spectrum(const std::vector<line> &lines, double flat, double compton)
{
    std::vector<double> y(channels, flat);
    for (const line &l : lines) {
        double edge = l.centroid * 0.8;
        for (int i = 0; i < channels; i++) {
            double zh = (i + 0.5 - l.centroid) / l.sigma, zl = (i - 0.5 - l.centroid) / l.sigma;
            y[i] += l.area * 0.5 * (std::erf(zh / std::sqrt(2.0)) - std::erf(zl / std::sqrt(2.0)));
            if (i < edge)
                y[i] += compton * l.area / edge * (0.6 + 0.4 * i / edge);
        }
    }
    return y;
}

std::vector<double> with_noise(std::vector<double> y, unsigned seed)
{
    std::mt19937 gen(seed);
    for (double &v : y)
        v = std::poisson_distribution<int>(v)(gen);
    return y;
}

struct search_case {
    const char *name;
    std::vector<double> counts;
    tarvik::peak_expectation expect;
    peak_failure failure;
    double tolerance;   // of the centroids, channels
};

const line first{300.45, 1.3, 6000}, second{1650.8, 2.1, 4000};

std::vector<search_case> cases()
{
    tarvik::peak_expectation near{320, 3, 1600, 5, 122, 1408};
    return {
        {"clean peaks off the channel centres", spectrum({first, second}, 0, 0), near, peak_failure::none, 0.01},
        {"peaks on a Compton background with noise",
         with_noise(spectrum({first, second, {900, 1.8, 2500}, {1200, 1.9, 1500}}, 40, 3), 7), near,
         peak_failure::none, 0.15},
        {"too few counts", with_noise(spectrum({{300.45, 1.3, 25}, {1650.8, 2.1, 20}}, 0, 0), 3), near,
         peak_failure::too_few_counts, 0},
        {"no peak in the window", with_noise(spectrum({first, second}, 30, 0), 11), {900, 3, 2700, 5, 122, 1408},
         peak_failure::no_peak, 0},
        {"peaks in the wrong order", spectrum({first, second}, 0, 0), {1600, 5, 320, 3, 122, 1408},
         peak_failure::wrong_order, 0},
    };
}

TEST(PeakSearch, FindsBothPeaksOrSaysWhyNot)
{
    for (const search_case &c : cases()) {
        SCOPED_TRACE(c.name);
        tarvik::gain_match g = tarvik::match_peaks(c.counts, c.expect, 50, 0.8);
        EXPECT_EQ(g.failure, c.failure) << g.why;
        if (c.failure != peak_failure::none) {
            EXPECT_FALSE(g.why.empty());
            continue;
        }
        EXPECT_NEAR(g.peak1.centroid, first.centroid, c.tolerance);
        EXPECT_NEAR(g.peak2.centroid, second.centroid, c.tolerance);
        EXPECT_NEAR(g.peak1.fwhm, first.sigma * 2.3548, 0.25);
        EXPECT_NEAR(g.peak2.fwhm, second.sigma * 2.3548, 0.35);
        EXPECT_NEAR(g.peak1.area, first.area, 4 * std::sqrt(first.area) + 0.02 * first.area);
        // Both peaks land on the middle of their reference channels.
        EXPECT_NEAR(g.a + g.b * g.peak1.centroid, 122.5, 1e-6);
        EXPECT_NEAR(g.a + g.b * g.peak2.centroid, 1408.5, 1e-6);
    }
}

// The strongest line of the window is taken, not the first or the highest single channel.
TEST(PeakSearch, TakesTheStrongestLineOfTheWindow)
{
    std::vector<double> y = spectrum({{480.2, 0.6, 900}, {510.7, 2.5, 5000}}, 5, 0);
    tarvik::peak_result r = tarvik::find_peak(y, 450, 550, 4, 50);
    ASSERT_EQ(r.failure, peak_failure::none) << r.why;
    EXPECT_NEAR(r.peak.centroid, 510.7, 0.02);
}

TEST(PeakSearch, WindowOutsideTheSpectrumIsNoPeak)
{
    std::vector<double> y = spectrum({first}, 0, 0);
    EXPECT_EQ(tarvik::find_peak(y, 5000, 5200, 3, 50).failure, peak_failure::no_peak);
    EXPECT_EQ(tarvik::find_peak(y, NAN, NAN, NAN, 50).failure, peak_failure::no_peak);
}

} // namespace
