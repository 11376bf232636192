// A view and a delta as tarvik serve receives them from a page: any bytes end in a view or a
// reason; a view's bins lie inside the spectrum and add up to the counts they cover; any delta
// text is applied or refused without a write past its grid, and a delta made from two grids
// turns the first into the second.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "spectrum_view.h"

namespace {

using namespace tarvik::serve;

void check_bins(const view_request &r, long nx, long ny, int type)
{
    view_geometry g = geometry_of(nx, ny, r);
    if (g.gx < 0 || g.gy < 0 || g.bx < 1 || g.by < 1 || g.x0 < 0 || g.y0 < 0 || g.gx > max_view_bins_1d ||
        (ny > 1 && (g.gx > max_view_side || g.gy > max_view_side)))
        std::abort();
    if (g.gx > 0 && g.x0 + (g.gx - 1) * g.bx >= nx)
        std::abort();   // a bin that starts past the spectrum
    tarvik::spectrum_def d;
    d.type = type;
    d.precision = 4;
    std::vector<int32_t> cells(static_cast<size_t>(nx * ny), 1);
    std::vector<long long> bins;
    bin_cells(d, reinterpret_cast<const unsigned char *>(cells.data()), nx, ny, g, bins);
    long long total = 0;
    for (long long b : bins)
        total += b;
    if (static_cast<long long>(bins.size()) != g.gx * g.gy || total > nx * ny)
        std::abort();
}

void check_delta(const std::string &text, const std::vector<long long> &grid)
{
    std::vector<long long> applied = grid;
    apply_delta(text, applied);   // refused or applied: only the size is kept either way
    if (applied.size() != grid.size())
        std::abort();
    std::vector<long long> back = grid;
    if (!apply_delta(encode_delta(grid, applied), back) || back != applied)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string in(reinterpret_cast<const char *>(data), size);
    size_t cut = in.find('\n');
    std::string text = in.substr(0, cut), rest = cut == std::string::npos ? "" : in.substr(cut + 1);
    view_request r;
    std::string why;
    if (parse_view(text, r, why)) {
        long nx = 1 + static_cast<long>(size % 97), ny = 1 + static_cast<long>(size % 31);
        check_bins(r, nx, ny, 1);
        check_bins(r, nx, nx, 2);
        check_bins(r, nx * 7, 1, 0);
    } else if (why.empty()) {
        std::abort();
    }
    check_delta(rest, std::vector<long long>(rest.size() % 50, 3));
    return 0;
}
