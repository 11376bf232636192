/*
 * Reads the setup files line by line into vectors, stopping at the first bad record with a message
 * naming the file and line. Each nonblank specinfo line is one spectrum of eleven
 * whitespace-separated fields. A record is rejected when a field fails to parse, holds a value out
 * of range, gives a shape that cannot be held, has a name that is too long, or has a name already
 * defined once both are lowered. In runinfo, lines without a first field or with the AUTOGAIN
 * volume are skipped.
 */
#include "setup_files.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "file_io.h"

namespace tarvik {

std::string lower_case(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool spectrum_def::same_shape(const spectrum_def &o) const
{
    return type == o.type && precision == o.precision && space == o.space &&
           chans[0] == o.chans[0] && chans[1] == o.chans[1] && chans[2] == o.chans[2];
}

long long spectrum_cells(const spectrum_def &d)
{
    long long x = d.chans[0], y = d.chans[1], z = d.chans[2];
    // The type selects the cell formula. A symmetric 2D with x=4 keeps 4*5/2=10 cells, and a
    // symmetric 3D with x=4 keeps 4*5*6/6=20 cells; only chans[0] counts for those two types.
    switch (d.type) {
    case 0: return x;
    case 1: return x * y;
    case 2: return x * (x + 1) / 2;
    case 3: return x * y * z;
    default: return x * (x + 1) * (x + 2) / 6;
    }
}

std::string spectrum_size_problem(const spectrum_def &d)
{
    // Only the axes that dimensions() counts are checked, so a 1D spectrum's chans[1] and chans[2]
    // are not range-checked here.
    for (int i = 0; i < d.dimensions(); i++)
        if (d.chans[i] < 1 || d.chans[i] > max_axis_channels)
            return "spectrum " + d.name + " has " + std::to_string(d.chans[i]) + " channels on an axis, not 1 to " +
                   std::to_string(max_axis_channels);
    long long cells = spectrum_cells(d);
    if (cells > max_spectrum_cells)
        return "spectrum " + d.name + " has " + std::to_string(cells) + " channels, more than " +
               std::to_string(max_spectrum_cells) + " that a sort can address";
    // For example, a 1D spectrum of 1024 channels at 4 bytes needs a space of at least 4096.
    if (d.space < cells * d.precision)
        return "spectrum " + d.name + " has space for " + std::to_string(d.space) + " bytes, but its " +
               std::to_string(cells) + " channels of " + std::to_string(d.precision) + " bytes need " +
               std::to_string(cells * d.precision);
    return "";
}

namespace {

bool sound(const spectrum_def &d)
{
    if (d.type < 0 || d.type > 4 || (d.disc != 0 && d.disc != 1))
        return false;
    if (d.precision != 1 && d.precision != 2 && d.precision != 4)
        return false;
    // The modulo is safe because precision was already limited to 1, 2 or 4.
    if (d.space < 0 || d.space > max_spectrum_bytes || d.space % d.precision)
        return false;
    for (int c : d.chans)
        if (c < 0)
            return false;
    return true;
}

std::string where(const std::string &path, int line)
{
    return path + " line " + std::to_string(line) + ": ";
}

} // namespace

bool read_specinfo(const std::string &path, std::vector<spectrum_def> &out, std::string &error)
{
    if (error = not_a_file(path); !error.empty())
        return false;
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string text;
    // Blank lines still advance the line count, so messages name the real line in the file.
    for (int line = 1; std::getline(in, text); line++) {
        if (text.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::istringstream fields(text);
        spectrum_def d;
        fields >> d.name >> d.type >> d.precision >> d.space >> d.disc >> d.base[0] >> d.chans[0] >>
            d.base[1] >> d.chans[1] >> d.base[2] >> d.chans[2];
        // Text after the eleventh field is ignored.
        if (!fields || !sound(d)) {
            error = where(path, line) + "malformed spectrum record";
            return false;
        }
        if (std::string size = spectrum_size_problem(d); !size.empty()) {
            error = where(path, line) + size;
            return false;
        }
        if (d.name.size() > max_spectrum_name_length) {
            error = where(path, line) + "spectrum name longer than " + std::to_string(max_spectrum_name_length) +
                    " characters";
            return false;
        }
        // Names are lowered before the duplicate check, so "Ge1" and "ge1" clash.
        d.name = lower_case(d.name);
        for (const spectrum_def &e : out)
            if (e.name == d.name) {
                error = where(path, line) + "spectrum " + d.name + " defined twice";
                return false;
            }
        out.push_back(d);
    }
    return true;
}

bool read_runinfo(const std::string &path, std::vector<run_entry> &out, std::string &error)
{
    if (error = not_a_file(path); !error.empty())
        return false;
    std::ifstream in(path);
    // A file that cannot be opened is taken as having no run files.
    if (!in)
        return true;
    std::string text;
    for (int line = 1; std::getline(in, text); line++) {
        std::istringstream fields(text);
        run_entry r;
        // A blank line fails the first extraction and is skipped. For the block limits, first and
        // last may not be negative, and 0 means no limit.
        if (!(fields >> r.volume) || r.volume == "AUTOGAIN")
            continue;
        if (!(fields >> r.file >> r.first >> r.last) || r.first < 0 || r.last < 0) {
            error = where(path, line) + "malformed run file record";
            return false;
        }
        out.push_back(r);
    }
    return true;
}

} // namespace tarvik
