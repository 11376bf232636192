/*
 * Parses a gate change line by line into windows or polygons, checks them against one map record's
 * kind and channel range, and writes them out as that record's data lines. parse_gate_request runs
 * first, on the request body alone. check_gate_request then needs the map_record of the named map.
 * gate_data_lines only formats, so it expects both checks to have passed.
 */
#include "gate_request.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace tarvik::serve {
namespace {

// Each number must lie within plus or minus 2^30; any word beyond that fails the whole line as not
// a list of whole numbers.
constexpr long max_coordinate = 1L << 30;

// Reads the rest of the line as whitespace-separated words and appends each one as a long. It
// returns false on the first word that is not wholly a base-10 integer (for "12x", *end is left on
// 'x'), that overflows strtol (errno set) or that lies outside the bound. An empty remainder gives
// true with nothing appended.
bool numbers_of(std::istringstream &in, std::vector<long> &out)
{
    std::string word;
    while (in >> word) {
        char *end;
        errno = 0;
        long v = std::strtol(word.c_str(), &end, 10);
        if (*end || errno || v < -max_coordinate || v > max_coordinate)
            return false;
        out.push_back(v);
    }
    return true;
}

// Half-open test: with base 100 and range 50, the values 100 to 149 pass and 150 fails. The sum is
// widened to long before base and range are added.
bool inside(long v, int base, int range)
{
    return v >= base && v < static_cast<long>(base) + range;
}

} // namespace

bool parse_gate_request(const std::string &text, gate_request &out, std::string &error)
{
    std::istringstream lines(text);
    std::string line;
    // Lines count from 1 and blank lines are counted too, so an error names the line as it was
    // typed. Blank lines are skipped just below.
    for (int n = 1; std::getline(lines, line); n++) {
        std::istringstream in(line);
        std::string kind;
        std::vector<long> v;
        if (!(in >> kind))
            continue;
        std::string where = "line " + std::to_string(n) + ": ";
        if (!numbers_of(in, v))
            return error = where + "not a list of whole numbers", false;
        if (kind == "window" && v.size() == 2) {
            // The ends of a window may come in either order: "window 90 10" is stored as {10, 90}.
            out.windows.push_back({std::min(v[0], v[1]), std::max(v[0], v[1])});
        } else if (kind == "polygon" && v.size() % 2 == 0 && v.size() >= 6 && v.size() <= 2 * max_corners) {
            out.polygons.emplace_back();
            for (size_t i = 0; i < v.size(); i += 2)
                out.polygons.back().push_back({v[i], v[i + 1]});
        } else {
            return error = where + "expected \"window LO HI\" or \"polygon X Y X Y X Y ...\"", false;
        }
        // Checked after every line, so windows and polygons together never pass max_gates.
        if (out.windows.size() + out.polygons.size() > max_gates)
            return error = "more than " + std::to_string(max_gates) + " gates", false;
    }
    if (out.windows.empty() && out.polygons.empty())
        return error = "no gates given", false;
    if (!out.windows.empty() && !out.polygons.empty())
        return error = "windows and polygons together: a map holds one kind", false;
    return true;
}

bool check_gate_request(const gate_request &g, const map_record &r, std::string &error)
{
    // Only MAP1D and MAP2D records take gates; any other keyword is refused and named.
    if (r.keyword != "MAP1D" && r.keyword != "MAP2D")
        return error = r.name + " is a " + r.keyword + ", not a gate map of windows or polygons", false;
    bool one = r.keyword == "MAP1D";
    if (one && !g.polygons.empty())
        return error = r.name + " is a 1-D gate map: it takes windows, not polygons", false;
    if (!one && !g.windows.empty())
        return error = r.name + " is a 2-D gate map: it takes polygons, not windows", false;
    // The range is shown inclusive: base 0 and range 1024 print [0:1023]. The second axis is
    // appended only after the windows have been checked, because only polygons use it.
    std::string range = "[" + std::to_string(r.base[0]) + ":" + std::to_string(r.base[0] + r.range[0] - 1) + "]";
    for (const corner &w : g.windows)
        if (!inside(w[0], r.base[0], r.range[0]) || !inside(w[1], r.base[0], r.range[0]))
            return error = "window " + std::to_string(w[0]) + " " + std::to_string(w[1]) + " is outside " +
                           r.name + "'s range " + range, false;
    range += "[" + std::to_string(r.base[1]) + ":" + std::to_string(r.base[1] + r.range[1] - 1) + "]";
    for (const auto &p : g.polygons)
        for (const corner &c : p)
            if (!inside(c[0], r.base[0], r.range[0]) || !inside(c[1], r.base[1], r.range[1]))
                return error = "polygon corner (" + std::to_string(c[0]) + ", " + std::to_string(c[1]) +
                               ") is outside " + r.name + "'s range " + range, false;
    return true;
}

// Windows become "LO HI" lines closed by "-1 -1". Each polygon becomes its corner count followed
// by one "X Y" line per corner, and the list is closed by a lone 0; a single triangle gives 3,
// three corner lines, then 0.
std::string gate_data_lines(const gate_request &g, const map_record &r)
{
    std::string out;
    if (r.keyword == "MAP1D") {
        for (const corner &w : g.windows)
            out += std::to_string(w[0]) + " " + std::to_string(w[1]) + "\n";
        return out + "-1 -1\n";
    }
    for (const auto &p : g.polygons) {
        out += std::to_string(p.size()) + "\n";
        for (const corner &c : p)
            out += std::to_string(c[0]) + " " + std::to_string(c[1]) + "\n";
    }
    return out + "0\n";
}

} // namespace tarvik::serve
