/*
 * Parses and formats the two calibration text files: gain arrays with a, b and c for each of 1024
 * groups, and peak files with two centroids and widths per group. line_reader yields the non-blank
 * lines with their numbers. numbers() reads a fixed count of bounded, finite values from a line,
 * group_number accepts each group index once, and fail() builds the "path line N: why" message.
 * Each parser fills a local vector of all 1024 groups and copies it to out only after the last
 * line passes, so a rejected file leaves out untouched.
 */
#include "gain_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace tarvik {
namespace {

// Values beyond this are nonsense for a calibration or a channel, and would overflow a float.
constexpr double largest_value = 1e30;

// The file's lines, with the number of each (1-based); blank lines are skipped.
struct line_reader {
    std::istringstream in;
    int number = 0;
    explicit line_reader(const std::string &text) : in(text) {}
    bool next(std::string &line)
    {
        while (std::getline(in, line)) {
            // The count also rises for blank lines, so error messages give the line's real
            // position in the file.
            number++;
            if (line.find_first_not_of(" \t\r") != std::string::npos)
                return true;
        }
        return false;
    }
};

// Reads the fields of a line exactly: n numbers, then nothing but blanks.
bool numbers(const std::string &line, double *v, int n)
{
    const char *p = line.c_str();
    for (int i = 0; i < n; i++) {
        char *end;
        v[i] = std::strtod(p, &end);
        // end == p means no number was found there; the bound also keeps the later cast to float
        // finite.
        if (end == p || !std::isfinite(v[i]) || std::fabs(v[i]) > largest_value)
            return false;
        p = end;
    }
    // Trailing blanks and a carriage return are allowed; any other character after the n numbers
    // rejects the line.
    while (*p == ' ' || *p == '\t' || *p == '\r')
        p++;
    return *p == 0;
}

bool group_number(double v, bool *seen, int &g)
{
    // A fraction, a negative value, a value of 1024 or more, or a group already given is refused:
    // 3.5 or 1024 fails, and a second 7 fails once 7 has been seen.
    if (v != std::floor(v) || v < 0 || v >= gain_groups || seen[static_cast<int>(v)])
        return false;
    g = static_cast<int>(v);
    seen[g] = true;
    return true;
}

bool fail(const std::string &path, int line, const std::string &why, std::string &error)
{
    error = path + " line " + std::to_string(line) + ": " + why;
    return false;
}

} // namespace

bool parse_gain_file(const std::string &path, const std::string &text, gain_coefficients *out, std::string &error)
{
    line_reader r(text);
    std::string line;
    if (!r.next(line))
        return fail(path, 1, "the file is empty", error);
    std::istringstream head(line);
    std::string name, count, rest;
    // The count must be the exact text 1024, not just that number, and no third word may follow.
    if (!(head >> name >> count) || count != "1024" || (head >> rest))
        return fail(path, r.number, "the first line must give the gain array's name and 1024", error);
    std::vector<gain_coefficients> g(gain_groups);
    bool seen[gain_groups] = {};
    for (int i = 0; i < gain_groups; i++) {
        if (!r.next(line))
            return fail(path, r.number, "the file ends after " + std::to_string(i) + " of 1024 groups", error);
        double v[4];
        int n;
        if (!numbers(line, v, 4) || !group_number(v[0], seen, n))
            return fail(path, r.number, "expected a new group number below 1024 and its a, b, c", error);
        // Stored by group number rather than line order, so the groups may come in any order.
        g[static_cast<size_t>(n)] = {static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3])};
    }
    if (r.next(line))
        return fail(path, r.number, "more lines than the 1024 groups", error);
    std::copy(g.begin(), g.end(), out);
    return true;
}

std::string format_gain_file(const std::string &name, const gain_coefficients *gains)
{
    std::string out = name + " " + std::to_string(gain_groups) + "\n";
    char line[96];
    for (int i = 0; i < gain_groups; i++) {
        // The groups are written 0 to 1023 in order with twelve decimals each, in the layout
        // parse_gain_file reads.
        std::snprintf(line, sizeof line, "%d %20.12f %20.12f %20.12f\n", i, gains[i].a, gains[i].b, gains[i].c);
        out += line;
    }
    return out;
}

bool parse_peak_file(const std::string &path, const std::string &text, peak_record *out, std::string &error)
{
    line_reader r(text);
    std::string line;
    if (!r.next(line))
        return fail(path, 1, "the file is empty", error);
    double count;
    // A count such as 2.0 passes as 2; 0, 1025 or 2.5 is refused.
    if (!numbers(line, &count, 1) || count != std::floor(count) || count < 1 || count > gain_groups)
        return fail(path, r.number, "the first line must give the number of groups, 1 to 1024", error);
    std::vector<peak_record> p(gain_groups, peak_record{0, 0, 0, 0});
    bool seen[gain_groups] = {};
    for (int i = 0; i < static_cast<int>(count); i++) {
        if (!r.next(line))
            return fail(path, r.number,
                        "the file ends after " + std::to_string(i) + " of " + std::to_string(static_cast<int>(count)) + " groups",
                        error);
        double v[5];
        int n;
        if (!numbers(line, v, 5) || !group_number(v[0], seen, n))
            return fail(path, r.number, "expected a new group number below 1024 and c1 w1 c2 w2", error);
        if (v[2] < 0 || v[4] < 0)
            return fail(path, r.number, "a peak width is negative", error);
        p[static_cast<size_t>(n)] = {static_cast<float>(v[1]), static_cast<float>(v[2]), static_cast<float>(v[3]),
                                     static_cast<float>(v[4])};
    }
    if (r.next(line))
        return fail(path, r.number, "more lines than the groups the first line gives", error);
    std::copy(p.begin(), p.end(), out);
    return true;
}

std::string format_peak_file(const peak_record *peaks)
{
    // All 1024 groups are listed, zero ones included, so the count line is always 1024.
    std::string out = std::to_string(gain_groups) + "\n";
    char line[128];
    for (int i = 0; i < gain_groups; i++) {
        const peak_record &p = peaks[i];
        std::snprintf(line, sizeof line, "%d %20.12f %20.12f %20.12f %20.12f\n", i, p.c1, p.w1, p.c2, p.w2);
        out += line;
    }
    return out;
}

} // namespace tarvik
