/*
 * Tests plot_spectrum, which draws a 1-D or 2-D spectrum to a PNG by running gnuplot, and
 * parse_plot_range. Each picture is written to a file in the test temp directory, named per
 * process and per case. It is checked by its PNG signature and IHDR size, then removed.
 */
#include "spectrum_fixtures.h"
#include "spectrum_plot.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace tarvik;
using namespace tarvik_test;

namespace {

struct PngSize {
    bool is_png = false;
    uint32_t width = 0, height = 0;
};

// PNG stores its integers most significant byte first.
uint32_t big_endian(const unsigned char *p)
{
    return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

PngSize read_png_header(const std::string &path)
{
    PngSize size;
    unsigned char header[24];
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return size;
    // The 8-byte signature, the first chunk's length and type, and IHDR's width and height fill
    // exactly 24 bytes.
    size_t got = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    size.is_png = got == sizeof header && std::equal(signature, signature + 8, header) &&
                  std::string(reinterpret_cast<char *>(header + 12), 4) == "IHDR";
    size.width = big_endian(header + 16);
    size.height = big_endian(header + 20);
    return size;
}

std::string picture_path(const char *name)
{
    // The process id keeps concurrent runs from sharing a file.
    return ::testing::TempDir() + "tarvik-plot-" + name + "-" + std::to_string(getpid()) + ".png";
}

} // namespace

TEST(SpectrumPlot, OneAndTwoDimensionalPicturesArePngs)
{
    Spectrum line = make_spectrum("gesum", SPECTRUM_1D, 4, 2048, 0, 0, 2048);
    for (int x = 900; x < 1100; x++)
        line.cells[x] = 1000 - (x - 1000) * (x - 1000) / 10;
    // A symmetric 1500-channel matrix stores 1500 * 1501 / 2 cells.
    Spectrum map = make_spectrum("gege", SPECTRUM_2D_SYMMETRIC, 4, 1500, 1500, 0, 1500 * 1501 / 2);
    map.cells[cell_index(map, 1000, 300, 0)] = 50;
    // nothing to put on a logarithmic axis: the picture is drawn all the same
    Spectrum empty_line = make_spectrum("e", SPECTRUM_1D, 4, 64, 0, 0, 64);
    Spectrum empty_map = make_spectrum("ee", SPECTRUM_2D, 2, 64, 64, 0, 64 * 64);
    const struct {
        const Spectrum *spectrum;
        bool log;
        const char *range;
    } cases[] = {{&line, false, nullptr}, {&line, true, "800:1200"}, {&map, false, nullptr},
                 {&map, true, "0:1023"},  {&empty_line, true, nullptr}, {&empty_map, true, nullptr}};
    int n = 0;
    for (const auto &c : cases) {
        PlotOptions options;
        options.output = picture_path(std::to_string(n++).c_str());
        options.log = c.log;
        if (c.range) {
            ASSERT_TRUE(parse_plot_range(c.range, options));
        }
        ASSERT_EQ(plot_spectrum(*c.spectrum, options), "");
        PngSize png = read_png_header(options.output);
        EXPECT_TRUE(png.is_png) << options.output;
        // Every picture is 1000 by 700 pixels, empty or not, logarithmic or not.
        EXPECT_EQ(png.width, 1000u);
        EXPECT_EQ(png.height, 700u);
        unlink(options.output.c_str());
    }
}

TEST(SpectrumPlot, RefusalsAndFailuresSayWhy)
{
    Spectrum cube = make_spectrum("cube", SPECTRUM_3D, 1, 2, 2, 2, 8);
    PlotOptions options;
    options.output = picture_path("cube");
    EXPECT_EQ(plot_spectrum(cube, options), "spectrum cube is 3-D: plots show 1-D and 2-D spectra");

    Spectrum line = make_spectrum("e", SPECTRUM_1D, 4, 16, 0, 0, 16);
    options.gnuplot = "/nonexistent/gnuplot";
    // The message must start with this text; rfind at position 0 tests for a prefix.
    EXPECT_EQ(plot_spectrum(line, options).rfind("cannot run /nonexistent/gnuplot", 0), 0u);

    options.gnuplot = "gnuplot";
    options.output = "/nonexistent-directory/e.png";
    // gnuplot runs but cannot write the picture; only a non-empty message is required.
    EXPECT_NE(plot_spectrum(line, options), "");
}

TEST(SpectrumPlot, RangeText)
{
    PlotOptions options;
    // Refused: empty text, no colon, no high end, low above high, a negative value, trailing
    // characters and non-numbers.
    for (const char *bad : {"", "10", "10:", "5:4", "-1:3", "1:2x", "a:b"}) {
        EXPECT_FALSE(parse_plot_range(bad, options)) << bad;
    }
    // A one-channel range with lo equal to hi is accepted.
    ASSERT_TRUE(parse_plot_range("0:0", options));
    EXPECT_EQ(options.lo, 0);
    EXPECT_EQ(options.hi, 0);
}
