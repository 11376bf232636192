// Readers and writers of the gate maps, value arrays, gate arrays and gain arrays, in the memory
// layout that the generated code addresses:
//  - value array of one index: element i at [i]; of two: [i * (ylo + ny) + j]; of three:
//    [(i - xlo) * ny * nz + (j - ylo) * nz + (k - zlo)]; the file lists the values with the last
//    index running fastest;
//  - gate array: 1024 (lo, hi) pairs of shorts, by group number;
//  - mask map: the count of masks, then the masks, as shorts;
//  - 1D map: a byte per channel from the map's base, the number of the first window holding
//    it, 0 for none; 2D map: likewise per (x, y) cell, x-major, the first polygon holding it;
//  - elliptical gate sets: up to 256 records of 4 (2D) or 6 (3D) ints;
//  - gains: 1024 (a, b, c) float triples, by group number, from NAME.gainarray.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "gain_files.h"
#include "gate_reload.h"
#include "mapinfo.h"
#include "services.h"
#include "tarvik-unix.h"

extern "C" {
// Segment 2 of local data, where the generated event_init has placed the maps before it loads
// them. Weak, so that the library links without a sort program (its tests place objects
// themselves).
extern void *localdata2 __attribute__((weak));
}

namespace tarvik {
namespace {

constexpr int gate_array_groups = 1024;
constexpr int max_ellipses = 256;
constexpr int max_map_gates = 255;   // a map byte holds the gate number

const char *const mapinfo_file = "mapinfo";
const char *const init_file = "initdata.sort";

struct pair16 { int16_t lo, hi; };

int fail(const std::string &what)
{
    sort_message((what + "\n").c_str(), 1);
    return -1;
}

int load(const char *name, const char *keyword_prefix, map_record &r)
{
    std::string text, error;
    if (!name || !read_text_file(mapinfo_file, text))
        return fail(std::string("cannot read ") + mapinfo_file);
    if (!find_map_record(text, name, r, error))
        return fail(error);
    if (r.keyword.rfind(keyword_prefix, 0) != 0)
        return fail(std::string(name) + " in mapinfo is a " + r.keyword + ", not a " + keyword_prefix);
    return 0;
}

// The bytes that the program gave object NAME: its size in the init file that sortgen wrote
// with the program, once the object is found where that file places it and, in the local data
// segment, ending inside it. Never the "mapinfo" record's own fields, which may have been
// edited since. -1 with a message when they do not agree.
long long placed_bytes(const char *name, const void *address)
{
    std::string text, error;
    placed_object o;
    if (!read_text_file(init_file, text))
        return fail(std::string("cannot read ") + init_file);
    if (!find_placed_object(text, name, o, error))
        return fail(error);
    const uintptr_t segment = &localdata2 ? reinterpret_cast<uintptr_t>(localdata2) : 0;
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    const std::string where = std::string(init_file) + " line " + std::to_string(o.line) + ": " + o.kind + " " + name;
    if (!segment || at < segment || at - segment != o.offset)
        return fail(where + " is not where the sorter placed it: the sorter was built from another program");
    const uintptr_t shared = reinterpret_cast<uintptr_t>(localdata);
    if (shared && segment >= shared && segment <= shared + localdata_size &&
        (o.size > localdata_size || at - shared > localdata_size - o.size))
        return fail(where + " of " + std::to_string(o.size) + " bytes runs past the local data");
    return static_cast<long long>(o.size);
}

// A record must be the one the program was built with: the space the program gave the object,
// and data that fit in it.
int check_fits(const map_record &r, long long need, long long bytes)
{
    if (bytes < 0)
        return -1;
    if (r.space == bytes && need >= 0 && need <= bytes)
        return 0;
    return fail(std::string(mapinfo_file) + " line " + std::to_string(r.line) + ": " + r.keyword + " " + r.name +
                " needs " + std::to_string(need) + " bytes in a space of " + std::to_string(r.space) +
                ", but the program has " + std::to_string(bytes) +
                " for it: rebuild the sorter after a change of size");
}

// The element index of the n-th value of an array record, or -1 outside the bytes the
// program has for it.
long array_index(const map_record &r, size_t n, long long bytes)
{
    long nx = r.range[0], ny = r.range[1], nz = r.range[2];
    long i = static_cast<long>(n) / (ny * nz), j = static_cast<long>(n) / nz % ny, k = static_cast<long>(n) % nz;
    long at;
    if (r.keyword == "ARRAY1D")
        at = r.base[0] + i;
    else if (r.keyword == "ARRAY2D")
        at = (r.base[0] + i) * (r.base[1] + ny) + r.base[1] + j;
    else
        at = i * ny * nz + j * nz + k;
    (void)nx;
    return at >= 0 && (at + 1) * 4 <= bytes ? at : -1;
}

template <typename T> int read_array(const char *name, void *address)
{
    map_record r;
    if (load(name, "ARRAY", r))
        return -1;
    long long bytes = placed_bytes(name, address);
    if (check_fits(r, r.space, bytes))
        return -1;
    T *a = static_cast<T *>(address);
    for (size_t n = 0; n < r.values.size(); n++) {
        long at = array_index(r, n, bytes);
        if (at < 0)
            return fail(std::string(name) + ": an array value lies outside the array's space");
        a[at] = static_cast<T>(r.values[n]);
    }
    return 0;
}

// Writes the record's data lines anew from the values in memory.
int write_back(const char *name, const char *keyword, const std::string &lines_of_values_from)
{
    (void)keyword;
    std::string text, error;
    map_record r;
    if (!read_text_file(mapinfo_file, text) || !find_map_record(text, name, r, error))
        return fail(std::string("cannot write back ") + name + ": " + error);
    text.replace(r.data_begin, r.data_end - r.data_begin, lines_of_values_from);
    if (!replace_text_file(mapinfo_file, text))
        return fail(std::string("cannot rewrite ") + mapinfo_file);
    return 0;
}

template <typename T> int write_array(const char *name, void *address, const char *format)
{
    map_record r;
    if (load(name, "ARRAY", r))
        return -1;
    long long bytes = placed_bytes(name, address);
    if (check_fits(r, r.space, bytes))
        return -1;
    const T *a = static_cast<const T *>(address);
    std::string out;
    char line[64];
    for (size_t n = 0; n < r.values.size(); n++) {
        long at = array_index(r, n, bytes);
        if (at < 0)
            return fail(std::string(name) + ": an array value lies outside the array's space");
        std::snprintf(line, sizeof line, format, a[at]);
        out += line;
    }
    return write_back(name, r.keyword.c_str(), out);
}

bool inside_polygon(const std::vector<double> &xy, double x, double y)
{
    size_t n = xy.size() / 2;
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        double xi = xy[2 * i], yi = xy[2 * i + 1], xj = xy[2 * j], yj = xy[2 * j + 1];
        double cross = (xj - xi) * (y - yi) - (yj - yi) * (x - xi);
        if (cross == 0 && x >= std::fmin(xi, xj) && x <= std::fmax(xi, xj) && y >= std::fmin(yi, yj) &&
            y <= std::fmax(yi, yj))
            return true;                // on an edge counts as inside
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

int read_ellipses(const char *name, void *address, int per_gate)
{
    std::string text;
    if (!name || !read_text_file(name, text))
        return fail(std::string("cannot read gate file ") + (name ? name : ""));
    std::istringstream in(text);
    int *out = static_cast<int *>(address);
    std::string line;
    int gates = 0;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int v[6];
        int got = 0;
        while (got < per_gate && f >> v[got])
            got++;
        if (got == 0)
            continue;
        if (got != per_gate)
            return fail(std::string("gate file ") + name + ": a gate needs " + std::to_string(per_gate) + " numbers");
        if (gates == max_ellipses)
            return fail(std::string("gate file ") + name + ": more than 256 gates");
        std::memcpy(out + gates * per_gate, v, sizeof(int) * static_cast<size_t>(per_gate));
        gates++;
    }
    return 0;
}

std::string gain_file(const char *name)
{
    std::string n = name ? name : "";
    std::string text;
    if (!n.empty() && n[0] == '_' && !read_text_file(n + ".gainarray", text))
        n.erase(0, 1);                  // flush_maps passes the C name, "_" and the gain name
    return n + ".gainarray";
}

} // namespace
} // namespace tarvik

using namespace tarvik;

extern "C" {

int readintarray(const char *name, void *address)
{
    return read_array<int32_t>(name, address);
}

int readfloatarray(const char *name, void *address)
{
    return read_array<float>(name, address);
}

int writeintarray(const char *name, void *address)
{
    return write_array<int32_t>(name, address, "%d\n");
}

int writefloatarray(const char *name, void *address)
{
    return write_array<float>(name, address, "%20.12f\n");
}

int readgatearray(const char *name, void *address)
{
    map_record r;
    if (load(name, "GATEARRAY", r) || check_fits(r, sizeof(pair16) * gate_array_groups, placed_bytes(name, address)))
        return -1;
    pair16 *p = static_cast<pair16 *>(address);
    for (int g = 0; g < gate_array_groups; g++)
        p[g] = {static_cast<int16_t>(r.values[2 * g]), static_cast<int16_t>(r.values[2 * g + 1])};
    return 0;
}

int writegatearray(const char *name, void *address)
{
    map_record r;
    if (load(name, "GATEARRAY", r) || check_fits(r, sizeof(pair16) * gate_array_groups, placed_bytes(name, address)))
        return -1;
    const pair16 *p = static_cast<const pair16 *>(address);
    std::string out;
    for (int g = 0; g < gate_array_groups; g++)
        out += std::to_string(p[g].lo) + " " + std::to_string(p[g].hi) + "\n";
    return write_back(name, "GATEARRAY", out);
}

int readgatemapmask(const char *name, void *address)
{
    map_record r;
    if (load(name, "MAPBITMASK", r))
        return -1;
    if (r.values[0] != r.range[0] || 2LL * r.range[0] != r.space)
        return fail(std::string(name) + ": mask count differs from the map's size");
    // the count word ahead of the masks lies in the 2 bytes that the placement rounds the map up by
    if (check_fits(r, 2 * static_cast<long long>(r.values.size() - 1), placed_bytes(name, address)))
        return -1;
    int16_t *m = static_cast<int16_t *>(address);
    for (size_t i = 0; i < r.values.size(); i++)
        m[i] = static_cast<int16_t>(r.values[i]);
    return 0;
}

int readgatemap1d(const char *name, void *address)
{
    map_record r;
    if (load(name, "MAP1D", r))
        return -1;
    unsigned char *map = static_cast<unsigned char *>(address);
    long base = r.base[0], n = r.range[0];
    if (check_fits(r, n, placed_bytes(name, address)))
        return -1;
    std::memset(map, 0, static_cast<size_t>(n));
    size_t windows = r.values.size() / 2 - 1;   // the last pair is -1 -1
    if (windows > max_map_gates)
        return fail(std::string(name) + ": more than 255 windows");
    for (size_t w = windows; w-- > 0;) {        // the first window holding a channel wins
        long lo = static_cast<long>(r.values[2 * w]) - base, hi = static_cast<long>(r.values[2 * w + 1]) - base;
        for (long c = std::max(lo, 0L); c <= std::min(hi, n - 1); c++)
            map[c] = static_cast<unsigned char>(w + 1);
    }
    remember_gate_map(name, address, 1);
    return 0;
}

int readgatemap2d(const char *name, void *address)
{
    map_record r;
    if (load(name, "MAP2D", r))
        return -1;
    unsigned char *map = static_cast<unsigned char *>(address);
    long nx = r.range[0], ny = r.range[1];
    if (check_fits(r, nx < 0 || ny < 0 ? -1 : nx * ny, placed_bytes(name, address)))
        return -1;
    std::memset(map, 0, static_cast<size_t>(nx * ny));
    std::vector<std::vector<double>> polygons;
    for (size_t i = 0; r.values[i] != 0; i += 1 + 2 * static_cast<size_t>(r.values[i]))
        polygons.emplace_back(r.values.begin() + static_cast<long>(i) + 1,
                              r.values.begin() + static_cast<long>(i) + 1 + 2 * static_cast<long>(r.values[i]));
    if (polygons.size() > max_map_gates)
        return fail(std::string(name) + ": more than 255 polygons");
    for (long x = 0; x < nx; x++)
        for (long y = 0; y < ny; y++)
            for (size_t p = 0; p < polygons.size(); p++)
                if (!polygons[p].empty() && inside_polygon(polygons[p], static_cast<double>(x + r.base[0]),
                                                           static_cast<double>(y + r.base[1]))) {
                    map[x * ny + y] = static_cast<unsigned char>(p + 1);
                    break;
                }
    remember_gate_map(name, address, 2);
    return 0;
}

int readgates2dsp(const char *name, void *address)
{
    return read_ellipses(name, address, 4);
}

int readgates3dsp(const char *name, void *address)
{
    return read_ellipses(name, address, 6);
}

int readgainarray(const char *name, void *address)
{
    std::string path = gain_file(name), text, error;
    if (!read_text_file(path, text))
        return fail("cannot read " + path);
    if (!parse_gain_file(path, text, static_cast<gain_coefficients *>(address), error))
        return fail(error);
    return 0;
}

int writegainarray(const char *name, void *address)
{
    std::string path = gain_file(name);
    std::string plain = path.substr(0, path.size() - std::strlen(".gainarray"));
    if (!replace_text_file(path, format_gain_file(plain, static_cast<const gain_coefficients *>(address))))
        return fail("cannot rewrite " + path);
    return 0;
}

}
