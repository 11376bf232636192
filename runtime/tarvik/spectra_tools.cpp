// `tarvik spectra DIR NAME --format F -o FILE`, `tarvik plot` and `tarvik merge`: the saved
// spectra of a sort directory for other viewers, as pictures, and added up over several sorts.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "commands.h"
#include "cube_shares.h"
#include "live_spectra.h"
#include "directory_lock.h"
#include "saved_arrays.h"
#include "spectra_file.h"
#include "spectrum_export.h"
#include "spectrum_merge.h"
#include "spectrum_plot.h"

namespace tarvik {
namespace {

Spectrum to_spectrum(const stored_spectrum &s)
{
    Spectrum out;
    out.name = s.def.name;
    out.type = s.def.type;
    out.precision = s.def.precision;
    const int dims = s.def.dimensions();
    out.nx = s.def.chans[0];
    out.ny = dims >= 2 ? s.def.chans[1] : 0;
    out.nz = dims == 3 ? s.def.chans[2] : 0;
    for (int i = 0; i < dims; i++)
        out.base[i] = s.def.base[i];
    out.cells.resize(s.data.size() / static_cast<size_t>(s.def.precision));
    for (size_t i = 0; i < out.cells.size(); i++)
        out.cells[i] = channel_value(s, i);
    return out;
}

// Writes the counts back in the channels' own width (the merge keeps them inside it).
void store_cells(const Spectrum &from, stored_spectrum &to)
{
    unsigned char *p = to.data.data();
    for (size_t i = 0; i < from.cells.size(); i++) {
        if (to.def.precision == 1) {
            p[i] = static_cast<unsigned char>(from.cells[i]);
        } else if (to.def.precision == 2) {
            const uint16_t v = static_cast<uint16_t>(from.cells[i]);
            std::memcpy(p + 2 * i, &v, 2);
        } else {
            const int32_t v = static_cast<int32_t>(from.cells[i]);
            std::memcpy(p + 4 * i, &v, 4);
        }
    }
}

// Export and plot hold a spectrum's channels as 8-byte counts: past this the copy alone takes
// gigabytes, more than any viewer or picture has a use for.
constexpr size_t max_tool_channels = size_t(1) << 28;

// The saved spectrum NAME of DIR, converted; false with a message when there is none or it is
// too large to export or draw.
bool load_one(const std::string &dir, const std::string &name, Spectrum &out)
{
    std::vector<stored_spectrum> all;
    if (!load_dir(dir, all))
        return false;
    const stored_spectrum *s = find_spectrum(dir, all, name);
    if (!s)
        return false;
    const size_t channels = s->data.size() / static_cast<size_t>(s->def.precision);
    if (channels > max_tool_channels) {
        complain("spectrum " + s->def.name + " has " + std::to_string(channels) +
                 " channels: export and plot take at most " + std::to_string(max_tool_channels));
        return false;
    }
    out = to_spectrum(*s);
    return true;
}

bool copy_file(const std::string &from, const std::string &to)
{
    // opening `to` for writing would empty `from` when they are one file (merge OUT OUT ...)
    struct stat a, b;
    if (stat(from.c_str(), &a) == 0 && stat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        return true;
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return static_cast<bool>(out);
}

} // namespace

namespace {

// Where an export goes. A regular file (or a path with nothing there yet) is written as a new
// file beside it and renamed into place only when the whole export has been written, so a
// failed export leaves what was there; a device or a pipe is written directly and never removed.
struct export_target {
    FILE *file = nullptr;
    std::string temp;   // empty: written directly
};

bool open_target(const std::string &path, export_target &t)
{
    struct stat st;
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        t.file = std::fopen(path.c_str(), "wb");
        return t.file != nullptr;
    }
    mode_t mask = umask(0);
    umask(mask);
    t.temp = path + ".XXXXXX";
    int fd = mkstemp(t.temp.data());
    if (fd < 0 || fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask) != 0 || !(t.file = fdopen(fd, "wb"))) {
        int e = errno;
        if (fd >= 0) {
            close(fd);
            unlink(t.temp.c_str());
        }
        errno = e;
        return false;
    }
    return true;
}

// Closes the target and, when all went well, puts the new file in place; a message otherwise.
std::string close_target(export_target &t, const std::string &path, bool written)
{
    bool ok = std::fclose(t.file) == 0 && written;
    std::string message = ok || !written ? "" : "cannot write " + path + ": " + std::strerror(errno);
    if (t.temp.empty())
        return message;
    if (ok && std::rename(t.temp.c_str(), path.c_str()) != 0)
        message = "cannot write " + path + ": " + std::strerror(errno);
    else if (ok)
        return "";
    unlink(t.temp.c_str());
    return message;
}

} // namespace

int export_command(const std::string &dir, const std::string &name, const std::string &format_name,
                   const std::string &output)
{
    ExportFormat format;
    if (!parse_export_format(format_name, format)) {
        complain("unknown format " + format_name + " (txt, spe, mat, m4b or csv)");
        return 2;
    }
    Spectrum s;
    if (!load_one(dir, name, s))
        return 1;
    if (output.empty() || output == "-") {
        std::string message = export_spectrum(s, format, stdout);
        if (message.empty())
            return 0;
        complain(message);
        return 1;
    }
    export_target target;
    if (!open_target(output, target)) {
        complain("cannot create " + output + ": " + std::strerror(errno));
        return 1;
    }
    std::string message = export_spectrum(s, format, target.file);
    std::string closed = close_target(target, output, message.empty());
    if (message.empty())
        message = closed;
    if (message.empty())
        return 0;
    complain(message);
    return 1;
}

int plot_command(const args &a)
{
    std::vector<std::string> names;
    PlotOptions options;
    for (size_t i = 0; i < a.size(); i++) {
        if (help_option(a[i])) {
            return help_status;
        } else if (a[i] == "--log") {
            options.log = true;
        } else if ((a[i] == "-o" || a[i] == "--range") && i + 1 < a.size()) {
            if (a[i] == "-o")
                options.output = a[++i];
            else if (!parse_plot_range(a[++i], options)) {
                complain("--range needs LO:HI with 0 <= LO <= HI, not " + a[i]);
                return 2;
            }
        } else if (!a[i].empty() && a[i][0] == '-') {
            complain("plot: unknown option " + a[i]);
            return 2;
        } else {
            names.push_back(a[i]);
        }
    }
    if (names.size() != 2) {
        complain("plot needs a directory and a spectrum name");
        return 2;
    }
    Spectrum s;
    if (!load_one(names[0], names[1], s))
        return 1;
    if (options.output.empty())
        options.output = names[0] + "/" + names[1] + ".png";
    if (const char *gnuplot = std::getenv("TARVIK_GNUPLOT"))
        options.gnuplot = gnuplot;
    std::string message = plot_spectrum(s, options);
    if (!message.empty()) {
        complain(message);
        return 1;
    }
    std::printf("%s\n", options.output.c_str());
    return 0;
}

namespace {

// Adds s into `into` channel by channel when no sum leaves the channels' range (the common case,
// without the copies the overflow report needs); false, with nothing changed, when one would.
bool add_in_range(stored_spectrum &into, const stored_spectrum &s)
{
    const size_t n = s.data.size() / static_cast<size_t>(s.def.precision);
    const int64_t limit = channel_limit(s.def.precision), floor = channel_floor(s.def.precision);
    for (size_t i = 0; i < n; i++) {
        int64_t total = channel_value(into, i) + channel_value(s, i);
        if (total > limit || total < floor)
            return false;
    }
    add_channels(into.data.data(), s.data.data(), n, s.def.precision);
    return true;
}

// Adds the spectra of one more directory into the sum; false when a shape differs.
bool add_directory(std::vector<stored_spectrum> &sum, std::vector<stored_spectrum> &more, int &overflows)
{
    bool ok = true;
    for (stored_spectrum &s : more) {
        stored_spectrum *into = nullptr;
        for (stored_spectrum &t : sum)
            if (t.def.name == s.def.name)
                into = &t;
        if (!into) {
            sum.push_back(std::move(s));
            continue;
        }
        bool same = into->def.same_shape(s.def) && into->data.size() == s.data.size();
        if (same && add_in_range(*into, s))
            continue;
        Spectrum total = to_spectrum(*into);
        MergeOverflow overflow;
        std::string refused = same ? merge_into(total, to_spectrum(s), overflow)
                                  : "spectrum " + s.def.name + " differs in shape or precision between the sorts";
        if (!refused.empty()) {
            complain(refused);
            ok = false;
            continue;
        }
        if (overflow.channels) {
            complain("spectrum " + s.def.name + ": " + std::to_string(overflow.channels) + " channels overflow " +
                     std::to_string(8 * s.def.precision) + "-bit counts (first " +
                     cell_text(total, overflow.first_cell) + ") and hold the largest count instead");
            overflows++;
        }
        store_cells(total, *into);
    }
    return ok;
}

// Keeps sorts out of OUT while the merge replaces its spectra.
bool lock_output(const std::string &out, directory_lock &lock)
{
    std::string why;
    if (lock.take(out, why))
        return true;
    complain(why + "; nothing written to " + out);
    return false;
}

} // namespace

int merge_command(const args &a)
{
    for (const std::string &s : a)
        if (help_option(s))
            return help_status;
    if (a.size() < 2) {
        complain("merge needs an output directory and the sort directories to add up");
        return 2;
    }
    // Taken before the sums are read, as OUT may be one of the directories added up.
    directory_lock lock;
    if (access(a[0].c_str(), F_OK) == 0 && !lock_output(a[0], lock))
        return 1;
    std::vector<stored_spectrum> sum;
    int overflows = 0;
    bool ok = true;
    for (size_t i = 1; i < a.size(); i++) {
        std::vector<stored_spectrum> more;
        if (!load_dir(a[i], more))
            return 1;
        ok = add_directory(sum, more, overflows) && ok;
    }
    merged_arrays arrays;
    std::string error;
    if (ok && !merge_arrays(a[0], args(a.begin() + 1, a.end()), arrays, error)) {
        complain(error);
        ok = false;
    }
    if (!ok) {
        complain("nothing written to " + a[0]);
        return 1;
    }
    if (access(a[0].c_str(), F_OK) != 0 && mkdir(a[0].c_str(), 0777) != 0) {
        complain("cannot create " + a[0] + ": " + std::strerror(errno));
        return 1;
    }
    if (!lock.held() && !lock_output(a[0], lock))
        return 1;
    // the sorts' hypercubes are added as their spectra are, all or nothing with them
    cube_update cube;
    if (!add_merged_cubes(a[0], args(a.begin() + 1, a.end()), sum, cube, error)) {
        complain(error + "; nothing written to " + a[0]);
        return 1;
    }
    if (!stage_merged_arrays(a[0], arrays, error)) {
        complain(error + "; nothing written to " + a[0]);
        return 1;
    }
    std::vector<spectrum_ref> refs;
    for (const stored_spectrum &s : sum)
        refs.push_back({&s.def, s.data.data()});
    if (!cube.install(error) || !save_spectra_file(a[0] + "/" + spectra_file_name, refs, error) ||
        !install_merged_arrays(a[0], arrays, error)) {
        discard_merged_arrays(a[0]);
        complain(error);
        return 1;
    }
    cube.keep();
    if (!cube.saturation().empty()) {
        complain(cube.saturation());
        overflows++;
    }
    // A live file a killed sort left in OUT would otherwise be read in place of the sum (which
    // took its counts in when OUT was one of the sorts added up).
    if (!discard_live_spectra(a[0], error))
        complain(error);
    copy_file(a[1] + "/specinfo", a[0] + "/specinfo");
    if (!cube.named_by.empty() && access((a[0] + "/cdata.sort").c_str(), F_OK) != 0)
        copy_file(cube.named_by + "/cdata.sort", a[0] + "/cdata.sort");
    std::printf("%zu spectra of %zu sorts added into %s\n", sum.size(), a.size() - 1, a[0].c_str());
    return overflows ? 1 : 0;
}

} // namespace tarvik
