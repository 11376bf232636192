// The views tarvik serve sends a page: the request syntax, the bins chosen for a window and a
// pixel size, their sums, and the delta that turns one reading into the next.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "spectrum_view.h"

namespace tarvik::serve {
namespace {

TEST(SpectrumView, RequestsAreANameOrANameAndSixNumbers)
{
    struct {
        const char *text;
        bool ok;
        view_request want;
    } cases[] = {
        {"gege", true, {"gege", 0, -1, 0, -1, 0, 0}},
        {"gee.3,0,-1,10,20,480,240", true, {"gee.3", 0, -1, 10, 20, 480, 240}},
        {"", false, {}},
        {"ge/ge", false, {}},
        {"gege,1,2", false, {}},
        {"gege,1,2,3,4,5,6,7", false, {}},
        {"gege,-1,2,3,4,5,6", false, {}},
        {"gege,1,-2,3,4,5,6", false, {}},
        {"gege,1,2,3,4,5,x", false, {}},
        {"gege,1,2,3,4,5,", false, {}},
        {"gege,1,99999999999999999999,3,4,5,6", false, {}},
    };
    for (const auto &c : cases) {
        view_request got;
        std::string why;
        EXPECT_EQ(parse_view(c.text, got, why), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(got, c.want) << c.text;
        else
            EXPECT_FALSE(why.empty()) << c.text;
    }
}

TEST(SpectrumView, BinsAreAboutAPixelAndStartAtMultiplesOfTheirSize)
{
    struct {
        long nx, ny;
        view_request r;
        view_geometry want;
    } cases[] = {
        // 1-D: a bin a channel, unless there are more than a view holds
        {16384, 1, {"s"}, {0, 0, 1, 1, 16384, 1}},
        {4194304, 1, {"s"}, {0, 0, 64, 1, 65536, 1}},
        {1024, 1, {"s", 100, 200, 0, -1, 0, 0}, {100, 0, 1, 1, 100, 1}},
        // the example's matrix whole on a 480-pixel canvas
        {4096, 4096, {"m", 0, 4096, 0, 4096, 480, 480}, {0, 0, 8, 8, 512, 512}},
        // zoomed in: a bin a cell
        {4096, 4096, {"m", 1000, 1200, 50, 90, 480, 480}, {1000, 50, 1, 1, 200, 40}},
        // a panned window keeps its bins aligned; the last one may reach past the window
        {64, 64, {"m", 10, 30, 3, 9, 5, 100}, {8, 3, 4, 1, 6, 6}},
        // full resolution is at most max_view_side a side
        {4096, 4096, {"m"}, {0, 0, 2, 2, 2048, 2048}},
        // windows past the end are cut to the spectrum; an empty one still shows a cell
        {64, 16, {"m", 60, 100, 20, 30, 0, 0}, {60, 15, 1, 1, 4, 1}},
        {64, 16, {"m", 70, 70, 0, -1, 0, 0}, {63, 0, 1, 1, 1, 16}},
    };
    for (const auto &c : cases) {
        view_geometry g = geometry_of(c.nx, c.ny, c.r);
        EXPECT_EQ(g, c.want) << c.nx << "x" << c.ny << " " << c.r.x0 << " " << c.r.x1 << ": got " << g.x0 << ","
                             << g.y0 << "," << g.bx << "," << g.by << "," << g.gx << "," << g.gy;
    }
}

// A spectrum of nx x ny cells of the given precision with cell(x, y) = f(x, y), stored as the
// sort stores it (x outer; a symmetric one keeps y <= x).
std::vector<unsigned char> stored(const spectrum_def &d, long nx, long ny, const std::function<long(long, long)> &f)
{
    std::vector<unsigned char> out;
    auto put = [&](long v) {
        unsigned char b[4];
        if (d.precision == 1)
            b[0] = static_cast<unsigned char>(v);
        else if (d.precision == 2) {
            uint16_t w = static_cast<uint16_t>(v);
            std::memcpy(b, &w, 2);
        } else {
            int32_t w = static_cast<int32_t>(v);
            std::memcpy(b, &w, 4);
        }
        out.insert(out.end(), b, b + d.precision);
    };
    for (long x = 0; x < nx; x++)
        for (long y = 0; y < (d.type == 2 ? x + 1 : ny); y++)
            put(f(x, y));
    return out;
}

TEST(SpectrumView, EachBinHoldsTheSumOfItsCells)
{
    auto f = [](long x, long y) { return x * 7 + y * 3 + 1; };
    auto g = [](long x, long y) { return (x + y) % 2 ? -x - 2 * y : 100000 * x + y; };
    struct {
        int type, precision;
        long nx, ny;
        std::function<long(long, long)> cell;
        view_request r;
    } cases[] = {
        {1, 2, 7, 5, f, {"m", 0, -1, 0, -1, 3, 2}},   // partial bins at both far edges
        {1, 1, 9, 4, f, {"m", 2, 8, 1, 4, 2, 1}},
        {1, 4, 6, 6, g, {"m", 1, 6, 0, 6, 2, 3}},     // negative 32-bit counts
        {2, 4, 6, 6, g, {"m", 0, -1, 0, -1, 4, 2}},   // symmetric: unfolded
        {2, 2, 5, 5, f, {"m", 1, 4, 2, 5, 0, 0}},
        {0, 1, 300, 1, [](long x, long) { return x % 251; }, {"s", 7, 290, 0, -1, 40, 0}},
        // rows longer than a cache line of counts, and a window's rows not starting on one
        {1, 4, 5, 37, g, {"m", 0, -1, 0, -1, 2, 5}},
        {1, 2, 3, 70, f, {"m", 0, -1, 3, 69, 1, 4}},
        {1, 1, 4, 150, [](long x, long y) { return (x + y) % 200; }, {"m", 1, 4, 0, -1, 2, 7}},
    };
    for (const auto &c : cases) {
        spectrum_def d;
        d.type = c.type;
        d.precision = c.precision;
        auto cell = [&](long x, long y) { return c.type == 2 ? c.cell(std::max(x, y), std::min(x, y)) : c.cell(x, y); };
        std::vector<unsigned char> data = stored(d, c.nx, c.ny, c.cell);
        view_geometry geo = geometry_of(c.nx, c.ny, c.r);
        std::vector<long long> got, want(static_cast<size_t>(geo.gx * geo.gy), 0);
        bin_cells(d, data.data(), c.nx, c.ny, geo, got);
        for (long x = 0; x < c.nx; x++)
            for (long y = 0; y < c.ny; y++) {
                long i = (x - geo.x0) / geo.bx, j = (y - geo.y0) / geo.by;
                if (x >= geo.x0 && y >= geo.y0 && i < geo.gx && j < geo.gy)
                    want[static_cast<size_t>(i * geo.gy + j)] += cell(x, y);
            }
        EXPECT_EQ(got, want) << "type " << c.type << " precision " << c.precision;
    }
}

TEST(SpectrumView, AStripeSumsItsRowsOfBinsAndKeepsTheOthers)
{
    spectrum_def d;
    d.type = 1;
    d.precision = 4;
    std::vector<unsigned char> data = stored(d, 9, 4, [](long x, long y) { return x * 4 + y; });
    view_geometry g = geometry_of(9, 4, {"m", 0, -1, 0, -1, 4, 2});   // 5 rows of 2 x 2 bins (the last of 1 x 2)
    std::vector<long long> whole;
    bin_cells(d, data.data(), 9, 4, g, whole);
    for (long stripe = 0; stripe < 2; stripe++) {
        std::vector<long long> got(whole.size(), -1);
        bin_cells(d, data.data(), 9, 4, g, got, {stripe, 2});
        for (long i = 0; i < g.gx; i++)
            for (long j = 0; j < g.gy; j++) {
                size_t b = static_cast<size_t>(i * g.gy + j);
                EXPECT_EQ(got[b], i % 2 == stripe ? whole[b] : -1) << "stripe " << stripe << " bin " << i << "," << j;
            }
    }
    std::vector<long long> unsized(3, -1);   // no last reading of this view: all of it is read
    bin_cells(d, data.data(), 9, 4, g, unsized, {1, 2});
    EXPECT_EQ(unsized, whole);
}

TEST(SpectrumView, ADeltaTurnsWhatWasSentIntoTheNewReading)
{
    std::vector<long long> sent = {0, 5, 5, 7, 1LL << 40, 0, 0, 9};
    struct {
        std::vector<long long> now;
    } cases[] = {
        {{1, 5, 5, 7, 1LL << 40, 0, 0, 9}},            // the first bin
        {{0, 5, 5, 7, 1LL << 40, 0, 0, 10}},           // the last
        {{0, 4, 0, 7, (1LL << 40) + 300, 0, 1, 9}},    // down (a new sort) and up, with gaps
        {{-3, 0, 0, 0, 0, 0, 0, -(1LL << 41)}},
    };
    for (const auto &c : cases) {
        std::string delta = encode_delta(sent, c.now);
        EXPECT_FALSE(delta.empty());
        std::vector<long long> grid = sent;
        ASSERT_TRUE(apply_delta(delta, grid)) << delta;
        EXPECT_EQ(grid, c.now) << delta;
    }
    EXPECT_EQ(encode_delta(sent, sent), "");
    std::vector<long long> grid = sent;
    EXPECT_TRUE(apply_delta("", grid));
    EXPECT_EQ(grid, sent);
}

TEST(SpectrumView, ADamagedDeltaIsRefused)
{
    std::vector<long long> zeros(4, 0), now = {0, 0, 0, 3};
    std::string good = encode_delta(zeros, now);   // skip 3, +3
    for (const char *bad : {"A", "!!!!", "AAA=A===", "gA==" /* a varint cut short */, "CAI=" /* skip 8 of 4 */}) {
        std::vector<long long> grid = zeros;
        EXPECT_FALSE(apply_delta(bad, grid)) << bad;
    }
    std::vector<long long> small(3, 0);
    EXPECT_FALSE(apply_delta(good, small));   // a bin past the end
}

} // namespace
} // namespace tarvik::serve
