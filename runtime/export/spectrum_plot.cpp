/*
 * Draws a 1-D spectrum as steps, or a 2-D one as a binned heat map, by writing a data file and a
 * gnuplot script to temporary files and running gnuplot to make a PNG. plot_spectrum writes the
 * script's settings first, then the data. It then appends the range settings and the plot command,
 * which depend on whether the data held any positive count. Both files are closed before gnuplot
 * runs and removed when plot_spectrum returns.
 */
#include "spectrum_plot.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp so that gnuplot gets this process's environment.
extern char **environ;

namespace tarvik {

namespace {

// A heat map needs no more pixels than this per axis: larger spectra are added up in bins.
constexpr int heat_map_bins = 512;

// A temporary file that is removed when it goes out of scope.
struct TempFile {
    std::string path;
    FILE *file = nullptr;
    explicit TempFile(const char *suffix_name)
    {
        const char *dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/tarvik-" + suffix_name + "-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        // mkstemp fills in the XXXXXX and opens the file; on failure path stays empty and file
        // stays null.
        int fd = mkstemp(name.data());
        if (fd < 0)
            return;
        path = name.data();
        file = fdopen(fd, "w");
    }
    // Closes the file unless close() already did, then removes it; in plot_spectrum this runs
    // after gnuplot has read both files.
    ~TempFile()
    {
        if (file)
            std::fclose(file);
        if (!path.empty())
            unlink(path.c_str());
    }
    bool close()
    {
        // file is set to null so that the destructor does not close it a second time.
        bool ok = std::fclose(file) == 0;
        file = nullptr;
        return ok;
    }
};

std::string quoted(const std::string &text)
{
    std::string out = "'";
    // gnuplot's single-quoted strings take a quote as two quotes, so it's becomes 'it''s'.
    for (char c : text)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

void axis_window(const PlotOptions &o, int n, int &first, int &last)
{
    // Both ends are clamped to the last channel: with 1024 channels, 100:5000 shows 100 to 1023.
    first = o.ranged ? std::min(o.lo, n - 1) : 0;
    last = o.ranged ? std::min(o.hi, n - 1) : n - 1;
}

// Each writer returns whether any channel drawn holds a positive count: a logarithmic axis
// needs one, or gnuplot finds no range to draw.
bool write_steps(const Spectrum &s, const PlotOptions &o, FILE *data)
{
    int first, last;
    bool positive = false;
    axis_window(o, s.nx, first, last);
    for (int x = first; x <= last; x++) {
        int64_t count = static_cast<size_t>(x) < s.cells.size() ? s.cells[x] : 0;
        positive = positive || count > 0;
        // 0.5 lies below the 0.8 start of the log y range set in write_script, so empty channels
        // still draw down to the axis.
        if (o.log && count <= 0)
            std::fprintf(data, "%d 0.5\n", x);   // below the axis, so the steps still reach down
        else
            std::fprintf(data, "%d %" PRId64 "\n", x, count);
    }
    return positive;
}

// Writes rows of y bins, each a line of x bins, as gnuplot's matrix data; returns the bin width.
int write_heat_map(const Spectrum &s, const PlotOptions &o, FILE *data, int &x0, int &y0, bool &positive)
{
    positive = false;
    int x1, y1;
    axis_window(o, s.nx, x0, x1);
    axis_window(o, s.ny, y0, y1);
    int width = std::max(x1 - x0 + 1, y1 - y0 + 1);
    // One bin width serves both axes, width/512 rounded up: a 4096-channel window uses 8 and a
    // 1000-channel one uses 2.
    int bin = (width + heat_map_bins - 1) / heat_map_bins;
    for (int by = y0; by <= y1; by += bin) {
        for (int bx = x0; bx <= x1; bx += bin) {
            int64_t sum = 0;
            // Bins at the window's edge are cut off at y1 and x1, so they may sum fewer channels.
            for (int y = by; y < std::min(by + bin, y1 + 1); y++)
                for (int x = bx; x < std::min(bx + bin, x1 + 1); x++)
                    sum += count_at(s, x, y);
            positive = positive || sum > 0;
            // With a log colour scale, an empty or negative bin is written as NaN instead of a
            // count the log could not map.
            if (sum <= 0 && o.log)
                std::fputs(bx == x0 ? "NaN" : " NaN", data);
            else
                std::fprintf(data, bx == x0 ? "%" PRId64 : " %" PRId64, sum);
        }
        std::fputc('\n', data);
    }
    return bin;
}

void write_script(const Spectrum &s, const PlotOptions &o, FILE *script)
{
    std::fprintf(script, "set terminal pngcairo size 1000,700\nset output %s\n", quoted(o.output).c_str());
    // noenhanced keeps gnuplot from taking characters such as _ and ^ in the name as formatting.
    std::fprintf(script, "set title %s noenhanced\n",
                 quoted(s.name + ": " + std::to_string(total_counts(s)) + " counts").c_str());
    std::fprintf(script, "set xlabel 'channel'\nunset key\n");
    if (dimensions(s) == 1) {
        std::fprintf(script, "set ylabel 'counts'\n");
        if (o.log)
            std::fprintf(script, "set logscale y\nset yrange [0.8:*]\n");
        // A 1-D plot needs nothing more; the lines below serve the heat map.
        return;
    }
    std::fprintf(script, "set ylabel 'channel'\nset cblabel 'counts'\nset palette rgbformulae 33,13,10\n");
    if (o.log)
        std::fprintf(script, "set logscale cb\n");
}

std::string run_gnuplot(const PlotOptions &o, const std::string &script_path)
{
    std::vector<char *> argv = {const_cast<char *>(o.gnuplot.c_str()), const_cast<char *>(script_path.c_str()),
                                nullptr};
    pid_t pid;
    // posix_spawnp searches PATH and returns its error number instead of setting errno, hence
    // strerror(rc).
    int rc = posix_spawnp(&pid, o.gnuplot.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return "cannot run " + o.gnuplot + ": " + std::strerror(rc) + " (install the Debian package gnuplot-nox)";
    int status = 0;
    // waitpid is retried whenever a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return o.gnuplot + " failed to draw " + o.output;
    // A zero exit alone is not taken as a picture, so the output file must also exist.
    if (access(o.output.c_str(), F_OK) != 0)
        return o.gnuplot + " wrote no picture " + o.output;
    return "";
}

} // namespace

bool parse_plot_range(const std::string &text, PlotOptions &options)
{
    int lo, hi, used = 0;
    // %n records how many characters were read, so text with anything after the second number,
    // such as "100:200x", is refused, as is a negative lo or a hi below lo. options changes only
    // on success.
    if (std::sscanf(text.c_str(), "%d:%d%n", &lo, &hi, &used) != 2 || used != static_cast<int>(text.size()) ||
        lo < 0 || hi < lo)
        return false;
    options.ranged = true;
    options.lo = lo;
    options.hi = hi;
    return true;
}

std::string plot_spectrum(const Spectrum &spectrum, const PlotOptions &options)
{
    if (dimensions(spectrum) == 3)
        return "spectrum " + spectrum.name + " is 3-D: plots show 1-D and 2-D spectra";
    if (spectrum.nx <= 0)
        return "spectrum " + spectrum.name + " has no channels";
    TempFile data("plot-data"), script("plot-script");
    // TempFile leaves file null when mkstemp or fdopen failed.
    if (!data.file || !script.file)
        return std::string("cannot create a temporary file: ") + std::strerror(errno);
    write_script(spectrum, options, script.file);
    bool positive;
    if (dimensions(spectrum) == 1) {
        positive = write_steps(spectrum, options, data.file);
        // With no positive count a log axis has no range of its own, so a fixed one is set.
        if (options.log && !positive)
            std::fprintf(script.file, "set yrange [0.8:10]\n");
        std::fprintf(script.file, "plot %s using 1:2 with steps lc rgb '#1f4e9e'\n", quoted(data.path).c_str());
    } else {
        int x0, y0;
        int bin = write_heat_map(spectrum, options, data.file, x0, y0, positive);
        if (options.log && !positive)
            std::fprintf(script.file, "set cbrange [1:10]\n");
        // Matrix columns and rows are bin numbers, each mapped to its bin's centre in channels:
        // with x0 = 0 and bin 8, column 3 is drawn at 28.
        std::fprintf(script.file, "plot %s matrix using (%d+($1+0.5)*%d):(%d+($2+0.5)*%d):3 with image\n",
                     quoted(data.path).c_str(), x0, bin, y0, bin);
    }
    // Closing flushes both files before gnuplot reads them.
    if (!data.close() || !script.close())
        return "cannot write the temporary plot files";
    return run_gnuplot(options, script.path);
}

} // namespace tarvik
