/*
 * Turns view requests into bins and bins into deltas. parse_view checks the request text,
 * geometry_of turns it and the spectrum's size into bin edges through axis_bins, and bin_cells
 * picks a count width (8, 16 or 32 bits) and a layout (flat channels, x-outer rows, or a packed
 * symmetric triangle) to sum cells into those bins. encode_delta writes the difference between two
 * bin vectors as zigzag varint pairs in base64, and apply_delta adds such a text back onto a grid.
 * The only state shared is the constant digit table.
 */
#include "spectrum_view.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarvik::serve {
namespace {

// Window edges and pixel counts beyond this are no spectrum's.
constexpr long max_view_number = 1L << 30;

bool name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '-';
}

// Accepts a whole decimal number from LOWEST to max_view_number; the end check rejects empty text
// and trailing characters, and errno catches overflow.
bool view_number(const std::string &text, long lowest, long &out)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end;
    long n = std::strtol(text.c_str(), &end, 10);
    if (*end || errno || n < lowest || n > max_view_number)
        return false;
    out = n;
    return true;
}

// Empty fields are kept ("a,,b" gives three), and even empty text gives one field, so f[0] always
// exists.
std::vector<std::string> split(const std::string &text, char sep)
{
    std::vector<std::string> out(1);
    for (char c : text)
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    return out;
}

// Cells per bin on an axis: about one bin a pixel, never more bins than LIMIT.
long cells_per_bin(long span, long pixels, long limit)
{
    // Example: 4096 cells on 500 pixels with limit 2048 gives 4096/500 = 8 cells a bin. With
    // pixels 0 the first step gives 1, and the limit raises it to ceil(4096/2048) = 2.
    long b = pixels > 0 ? std::max(1L, span / std::min(pixels, limit)) : 1;
    return std::max(b, (span + limit - 1) / limit);
}

// The bins along an axis of N cells covering cells A to B (end exclusive; B -1: to the end).
void axis_bins(long n, long a, long b, long pixels, long limit, long &first, long &size, long &count)
{
    // A start past the axis is pulled back onto its last cell, and the end is made to cover at
    // least one cell when the axis has any. Example: n 100, a 150, b -1 gives a 99 and b 100.
    a = std::min(a, std::max(n - 1, 0L));
    b = b < 0 ? n : std::min(b, n);
    b = std::max(b, std::min(a + 1, n));
    size = cells_per_bin(std::max(b - a, 1L), pixels, limit);
    // Rounding down to a multiple of the size keeps bin edges fixed while panning. Example: a 10,
    // b 50, size 8 gives first 8 and count (50 - 8 + 7) / 8 = 6.
    first = a / size * size;
    count = (b - first + size - 1) / size;
}

template <class T> long long channel(const unsigned char *data, size_t i)
{
    // memcpy reads a count of any alignment and widens it to long long.
    T v;
    std::memcpy(&v, data + i * sizeof(T), sizeof v);
    return v;
}

// Counts of a cache line: a row is added up a line at a time.
constexpr size_t cache_line = 64;
template <class T> constexpr long line_cells = cache_line / sizeof(T);

// Adds N counts to N sums; with N a cache line's counts the compiler makes it vector adds.
template <class T> inline void add_cells(long long *__restrict sums, const unsigned char *__restrict p, long n)
{
    for (long k = 0; k < n; k++)
        sums[k] += channel<T>(p, static_cast<size_t>(k));
}

// A 1-D spectrum: each bin is a run of channels.
template <class T> void bin_channels(const unsigned char *data, long n, const view_geometry &g, long long *out)
{
    for (long i = 0; i < g.gx; i++) {
        // The last bin is cut at channel n, so it may hold fewer than bx channels.
        long a = g.x0 + i * g.bx, b = std::min(n, a + g.bx);
        long long sum = 0;
        for (long x = a; x < b; x++)
            sum += channel<T>(data, static_cast<size_t>(x));
        out[i] = sum;
    }
}

// Cells stored x outer, y inner: the rows of a bin row are added up channel by channel (a loop
// the processor streams through), then their sums cut into bins.
template <class T>
void bin_rows(const unsigned char *data, long nx, long ny, const view_geometry &g, long long *out, bin_stripe part)
{
    // Width is the y cells the bins cover, clipped at ny. rows holds one sum per y cell for the
    // current bin row.
    long width = std::min(ny, g.y0 + g.gy * g.by) - g.y0;
    std::vector<long long> rows(static_cast<size_t>(std::max(width, 0L)));
    // With a stripe, only rows i with i % count == index are recomputed. Each is zeroed first, and
    // the other rows of OUT keep the last reading's bins.
    for (long i = part.index; i < g.gx; i += part.count) {
        std::fill(rows.begin(), rows.end(), 0);
        std::fill(out + i * g.gy, out + (i + 1) * g.gy, 0);
        long xa = g.x0 + i * g.bx, xb = std::min(nx, xa + g.bx);
        // Rows are added in whole cache lines of cells, then the leftover cells in one shorter
        // pass.
        long whole_lines = width / line_cells<T> * line_cells<T>;
        for (long x = xa; x < xb; x++) {
            const unsigned char *row = data + (static_cast<size_t>(x) * ny + g.y0) * sizeof(T);
            for (long y = 0; y < whole_lines; y += line_cells<T>)
                add_cells<T>(rows.data() + y, row + y * sizeof(T), line_cells<T>);
            add_cells<T>(rows.data() + whole_lines, row + whole_lines * sizeof(T), width - whole_lines);
        }
        long long *bins = out + i * g.gy;
        // The row sums are cut into gy bins of by cells each, and cells past width are never read.
        for (long j = 0, y = 0; j < g.gy; j++)
            for (long k = 0; k < g.by && y < width; k++, y++)
                bins[j] += rows[y];
    }
}

// A symmetric matrix keeps the triangle y <= x: cell (x, y) is stored at (max, min).
template <class T>
void bin_symmetric(const unsigned char *data, long n, const view_geometry &g, long long *out)
{
    // Adds into OUT without clearing it, so it relies on bin_cells having zeroed it. Stored index
    // a*(a+1)/2+b: cell (2, 5) has a 5 and b 2, so it is stored at 15 + 2 = 17.
    long x_end = std::min(n, g.x0 + g.gx * g.bx), y_end = std::min(n, g.y0 + g.gy * g.by);
    for (long x = g.x0; x < x_end; x++)
        for (long y = g.y0; y < y_end; y++) {
            size_t a = static_cast<size_t>(std::max(x, y)), b = static_cast<size_t>(std::min(x, y));
            out[(x - g.x0) / g.bx * g.gy + (y - g.y0) / g.by] += channel<T>(data, a * (a + 1) / 2 + b);
        }
}

template <class T>
void bin_typed(const spectrum_def &d, const unsigned char *data, long nx, long ny, const view_geometry &g,
               long long *out, bin_stripe part)
{
    // Type 2 is the packed symmetric layout, and ny 1 means a flat axis. Only bin_rows uses the
    // stripe.
    if (d.type == 2)
        bin_symmetric<T>(data, nx, g, out);
    else if (ny == 1)
        bin_channels<T>(data, nx, g, out);
    else
        bin_rows<T>(data, nx, ny, g, out, part);
}

const char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const std::string &bytes)
{
    std::string out;
    // Every three bytes become four digits, and '=' pads a short last group.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            n |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size())
            n |= static_cast<unsigned char>(bytes[i + 2]);
        out += base64_digits[n >> 18 & 63];
        out += base64_digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? base64_digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? base64_digits[n & 63] : '=';
    }
    return out;
}

// Appends to BYTES. Text whose length is not a multiple of four fails, as does '=' anywhere but
// the last two places.
bool unbase64(const std::string &text, std::string &bytes)
{
    if (text.size() % 4 != 0)
        return false;
    uint32_t n = 0;
    int bits = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '=') {
            if (i + 2 < text.size() || (i + 1 < text.size() && text[i + 1] != '='))
                return false;
            break;
        }
        const char *at = std::strchr(base64_digits, text[i]);
        // strchr also finds the table's terminating zero, so a NUL character must be rejected
        // separately.
        if (!at || !*at)
            return false;
        n = n << 6 | static_cast<uint32_t>(at - base64_digits);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>(n >> bits & 255);
        }
    }
    return true;
}

// Seven bits a byte, low bits first, with the high bit set while more follow: 300 becomes 0xAC
// 0x02.
void put_varint(std::string &out, uint64_t v)
{
    while (v >= 128) {
        out += static_cast<char>((v & 127) | 128);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

bool get_varint(const std::string &in, size_t &at, uint64_t &v)
{
    v = 0;
    // At most ten bytes are read. Input that ends mid-number, or runs past 64 bits, gives false.
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= in.size())
            return false;
        uint64_t b = static_cast<unsigned char>(in[at++]);
        v |= (b & 127) << shift;
        if (b < 128)
            return true;
    }
    return false;
}

} // namespace

bool parse_view(const std::string &text, view_request &out, std::string &why)
{
    std::vector<std::string> f = split(text, ',');
    // OUT is reset first, so a bare NAME gets the defaults: the whole spectrum at full resolution.
    out = {};
    out.name = f[0];
    if (out.name.empty() || out.name.size() > max_spectrum_name_length ||
        !std::all_of(out.name.begin(), out.name.end(), name_char)) {
        why = "a view begins with a spectrum's name";
        return false;
    }
    if (f.size() == 1)
        return true;
    long *fields[] = {&out.x0, &out.x1, &out.y0, &out.y1, &out.w, &out.h};
    // Only X1 and Y1 may be -1, meaning to the end.
    const long lowest[] = {0, -1, 0, -1, 0, 0};
    bool ok = f.size() == 7;
    for (size_t i = 0; ok && i < 6; i++)
        ok = view_number(f[i + 1], lowest[i], *fields[i]);
    if (!ok)
        why = "a view is NAME or NAME,X0,X1,Y0,Y1,W,H (whole numbers)";
    return ok;
}

view_geometry geometry_of(long nx, long ny, const view_request &r)
{
    view_geometry g;
    if (ny <= 1) {
        // A 1-D view gets gy = ny, so an axis of 0 cells gives no bins at all.
        axis_bins(nx, r.x0, r.x1, r.w, max_view_bins_1d, g.x0, g.bx, g.gx);
        g.gy = ny;
        return g;
    }
    axis_bins(nx, r.x0, r.x1, r.w, max_view_side, g.x0, g.bx, g.gx);
    axis_bins(ny, r.y0, r.y1, r.h, max_view_side, g.y0, g.by, g.gy);
    return g;
}

void bin_cells(const spectrum_def &d, const unsigned char *data, long nx, long ny, const view_geometry &g,
               std::vector<long long> &out, bin_stripe part)
{
    size_t bins = static_cast<size_t>(g.gx * g.gy);
    // A stripe is honoured only for a valid share of a 2-D, non-symmetric view whose OUT already
    // has the view's size. Otherwise every bin is summed afresh from zero.
    bool striped = part.count > 1 && part.index >= 0 && part.index < part.count && d.type != 2 && ny > 1 &&
                   out.size() == bins;
    if (!striped) {
        out.assign(bins, 0);
        part = {};
    }
    if (out.empty() || !data)
        return;
    // Any precision other than 1 or 2 is read as 32-bit counts.
    if (d.precision == 1)
        bin_typed<uint8_t>(d, data, nx, ny, g, out.data(), part);
    else if (d.precision == 2)
        bin_typed<uint16_t>(d, data, nx, ny, g, out.data(), part);
    else
        bin_typed<int32_t>(d, data, nx, ny, g, out.data(), part);
}

std::string encode_delta(const std::vector<long long> &sent, const std::vector<long long> &now)
{
    std::string bytes;
    size_t next = 0;   // the bin after the last changed one
    for (size_t i = 0; i < now.size(); i++) {
        if (now[i] == sent[i])
            continue;
        // Zigzag: a change of -3 wraps to 2^64 - 3, shifting gives -6, and XOR with all ones gives
        // 5, while +3 gives 6. SENT must be at least as long as NOW.
        uint64_t d = static_cast<uint64_t>(now[i] - sent[i]);
        // Each change is preceded by the bins skipped since the last one: changes at 2 and 3 give
        // skips 2 and 0.
        put_varint(bytes, i - next);
        put_varint(bytes, d << 1 ^ (now[i] < sent[i] ? ~uint64_t{0} : 0));
        next = i + 1;
    }
    return bytes.empty() ? std::string() : base64(bytes);
}

bool apply_delta(const std::string &delta, std::vector<long long> &grid)
{
    std::string bytes;
    if (!unbase64(delta, bytes))
        return false;
    size_t at = 0;
    uint64_t next = 0;
    while (at < bytes.size()) {
        uint64_t skip, z;
        // A skip reaching past the grid's end fails, so an empty grid accepts only an empty delta.
        // Bins changed before a failure stay changed.
        if (!get_varint(bytes, at, skip) || !get_varint(bytes, at, z) || skip >= grid.size() - next)
            return false;
        next += skip;
        // ~(z & 1) + 1 is 0 or all ones, undoing the zigzag: 5 gives 2 XOR all ones, which is -3.
        grid[next] += static_cast<long long>(z >> 1 ^ (~(z & 1) + 1));
        next++;
    }
    return true;
}

} // namespace tarvik::serve
