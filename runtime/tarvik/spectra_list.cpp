// `tarvik spectra`: the saved spectra of a sort directory. One spectrum prints as a line per
// non-zero channel, the coordinates first ("x count", "x y count", "x y z count"), each with the
// axis base of "specinfo" added, so that the numbers are the channels the program names. A
// symmetric spectrum stores one triangle (x >= y >= z), printed in that order.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "live_spectra.h"
#include "spectra_file.h"
#include "sym4d.h"

namespace tarvik {
namespace {

struct coords {
    // Unused axes stay 0 until decode adds the base.
    long v[3];
};

// The largest x with x(x+1)/2 <= c.
long triangle_root(long c)
{
    // The square root only estimates x; the loops correct rounding: c = 5 gives (sqrt(41) - 1) / 2
    // ≈ 2.7, so 2, and 3 <= 5 < 6 keeps x = 2.
    long x = static_cast<long>((std::sqrt(8.0 * static_cast<double>(c) + 1) - 1) / 2);
    while (x * (x + 1) / 2 > c)
        x--;
    while ((x + 1) * (x + 2) / 2 <= c)
        x++;
    return x;
}

// The largest x with x(x+1)(x+2)/6 <= c.
long tetra_root(long c)
{
    // The cube root only estimates x; the loops correct it: c = 4 gives cbrt(24) ≈ 2.88, so 2, and
    // 4 <= 4 < 10 keeps x = 2.
    long x = static_cast<long>(std::cbrt(6.0 * static_cast<double>(c)));
    while (x > 0 && x * (x + 1) * (x + 2) / 6 > c)
        x--;
    while ((x + 1) * (x + 2) * (x + 3) / 6 <= c)
        x++;
    return x;
}

// Flat index to coordinates: type 1 row-major 2D, 2 triangle, 3 row-major 3D, 4 tetrahedron,
// others one axis. Type 1 with ny 100 maps 250 to (2, 50); type 2 maps 5 to (2, 2); type 4 maps 5
// to (2, 1, 0).
coords decode(const spectrum_def &d, long c)
{
    // A channel count of 0 or less is taken as 1, so the divisions never divide by zero.
    long ny = d.chans[1] > 0 ? d.chans[1] : 1, nz = d.chans[2] > 0 ? d.chans[2] : 1;
    coords k{{c, 0, 0}};
    switch (d.type) {
    case 1: k = {{c / ny, c % ny, 0}}; break;
    case 2: {
        long x = triangle_root(c);
        k = {{x, c - x * (x + 1) / 2, 0}};
        break;
    }
    case 3: k = {{c / (ny * nz), c / nz % ny, c % nz}}; break;
    case 4: {
        long x = tetra_root(c), rest = c - x * (x + 1) * (x + 2) / 6;
        long y = triangle_root(rest);
        k = {{x, y, rest - y * (y + 1) / 2}};
        break;
    }
    default: break;
    }
    // The base is added to all three axes; print shows only the spectrum's own dimensions.
    for (int i = 0; i < 3; i++)
        k.v[i] += d.base[i];
    return k;
}

long long total(const stored_spectrum &s)
{
    long long sum = 0;
    // Channels are `precision` bytes wide, so the count is the byte size over the width.
    size_t n = s.data.size() / static_cast<size_t>(s.def.precision);
    for (size_t i = 0; i < n; i++)
        sum += channel_value(s, i);
    return sum;
}

// For example "4096x4096 sym" for a symmetric 2D spectrum.
std::string dimensions(const spectrum_def &d)
{
    int dims = d.dimensions();
    std::string out = std::to_string(d.chans[0]);
    for (int i = 1; i < dims; i++)
        out += "x" + std::to_string(d.chans[i]);
    if (d.type == 2 || d.type == 4)
        out += " sym";
    return out;
}

void list(const std::vector<stored_spectrum> &all)
{
    std::printf("%-24s %-20s %-9s %s\n", "name", "channels", "precision", "counts");
    for (const stored_spectrum &s : all)
        std::printf("%-24s %-20s %2d bits%s %lld\n", s.def.name.c_str(), dimensions(s.def).c_str(),
                    8 * s.def.precision, s.def.disc ? " disc" : "     ", total(s));
}

void print(const stored_spectrum &s)
{
    size_t n = s.data.size() / static_cast<size_t>(s.def.precision);
    int dims = s.def.dimensions();
    for (size_t i = 0; i < n; i++) {
        long long v = channel_value(s, i);
        // Empty channels are left out, so a spectrum of zeros prints nothing.
        if (v == 0)
            continue;
        coords k = decode(s.def, static_cast<long>(i));
        for (int d = 0; d < dims; d++)
            std::printf("%ld ", k.v[d]);
        std::printf("%lld\n", v);
    }
}

// The projection of an EXEC sym4d hypercube file, or its spectrum gated on three channels
// ("A,B,C"): "channel count" for each channel not empty.
int print_sym4d(const std::string &dir, const std::string &file, const std::string &gate)
{
    // A file path not starting with '/' is taken relative to DIR.
    std::string path = !file.empty() && file[0] == '/' ? file : dir + "/" + file, error;
    int gates[3];
    char end;
    // %c catches trailing text: "1,2,3x" fills four fields and fails; exactly three means nothing
    // followed the third number.
    if (!gate.empty() && std::sscanf(gate.c_str(), "%d,%d,%d%c", &gates[0], &gates[1], &gates[2], &end) != 3) {
        complain("spectra: --gate takes three channels, A,B,C: " + gate);
        return 2;
    }
    std::vector<uint64_t> projection;
    bool read = gate.empty() ? sym4d_read_projection(path, projection, error)
                             : sym4d_read_gated(path, gates, projection, error);
    if (!read) {
        complain("spectra: " + error);
        return 1;
    }
    for (size_t ch = 0; ch < projection.size(); ch++)
        if (projection[ch])
            std::printf("%zu %llu\n", ch, static_cast<unsigned long long>(projection[ch]));
    // A flush or stream error, such as a full disk, turns a complete listing into status 1.
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

// --watch NAME [--count N], alone with the directory.
int watch_options(const args &a, const std::string &watch, const std::string &count, const std::string &others)
{
    // `end` stays null when --count is absent, so only a given count is checked.
    char *end = nullptr;
    long n = count.empty() ? 0 : std::strtol(count.c_str(), &end, 10);
    // Exactly one positional argument and a --watch name are needed, no other option, and a count
    // with nothing after its digits, at least 1.
    if (a.size() != 1 || watch.empty() || !others.empty() || (end && (*end || n < 1))) {
        complain("spectra: --watch takes a directory and a spectrum name, and --count a number above 0");
        return 2;
    }
    return watch_command(a[0], watch, n);
}

} // namespace

int spectra_command(const args &given)
{
    args a;
    std::string format, output, cube, gate, watch, count;
    for (size_t i = 0; i < given.size(); i++) {
        if (help_option(given[i])) {
            return help_status;
        } else if ((given[i] == "--format" || given[i] == "-o" || given[i] == "--sym4d" || given[i] == "--gate" ||
                    given[i] == "--watch" || given[i] == "--count") &&
                   i + 1 < given.size()) {
            // Binds the string the option fills; --format is the case left over.
            std::string &value = given[i] == "-o"        ? output
                                 : given[i] == "--sym4d" ? cube
                                 : given[i] == "--gate"  ? gate
                                 : given[i] == "--watch" ? watch
                                 : given[i] == "--count" ? count
                                                         : format;
            value = given[++i];
        } else if (given[i].size() > 1 && given[i][0] == '-') {
            complain("spectra: unknown option or missing value: " + given[i]);
            return 2;
        } else {
            a.push_back(given[i]);
        }
    }
    if (a.empty() || a.size() > 2) {
        complain("spectra needs a directory and, to print one spectrum, its name");
        return 2;
    }
    // --watch and --count are checked first, so any other option given with them is refused there.
    if (!watch.empty() || !count.empty())
        return watch_options(a, watch, count, format + output + cube + gate);
    if (!cube.empty()) {
        if (a.size() != 1 || !format.empty() || !output.empty()) {
            complain("spectra: --sym4d takes a directory and the hypercube file only");
            return 2;
        }
        return print_sym4d(a[0], cube, gate);
    }
    // --gate means anything only with --sym4d, which has already returned.
    if (!gate.empty()) {
        complain("spectra: --gate goes with --sym4d");
        return 2;
    }
    if (!format.empty() || !output.empty()) {
        if (a.size() != 2) {
            complain("spectra: --format and -o need a spectrum name");
            return 2;
        }
        // txt when only -o was given.
        return export_command(a[0], a[1], format.empty() ? "txt" : format, output);
    }
    std::vector<stored_spectrum> all;
    if (!load_dir(a[0], all))
        return 1;
    if (a.size() == 1) {
        list(all);
        return 0;
    }
    const stored_spectrum *s = find_spectrum(a[0], all, a[1]);
    if (!s)
        return 1;
    print(*s);
    return 0;
}

// The counts of a sort that is running (or was killed) are read from its live file.
bool load_dir(const std::string &dir, std::vector<stored_spectrum> &all)
{
    std::string path = dir + "/" + spectra_file_name, error;
    current_spectra now;
    if (!read_current_spectra(dir, now, error)) {
        complain(error);
        return false;
    }
    // Reaching here with the saved file as origin while that file is absent means DIR was never
    // sorted.
    if (now.origin == spectra_origin::saved && access(path.c_str(), F_OK) != 0) {
        complain("no saved spectra in " + dir + " (nothing sorted there yet?)");
        return false;
    }
    all = std::move(now.spectra);
    return true;
}

const stored_spectrum *find_spectrum(const std::string &dir, const std::vector<stored_spectrum> &all,
                                     const std::string &name)
{
    // Only the looked-up name is lowered; stored names are compared as they are.
    const std::string want = lower_case(name);
    for (const stored_spectrum &s : all)
        if (s.def.name == want)
            return &s;
    complain("no spectrum " + name + " in " + dir);
    return nullptr;
}

} // namespace tarvik
