/*
 * Parses the text of the "mapinfo" and "initdata.sort" files, and reads and writes whole files.
 * find_map_record walks mapinfo as whitespace-separated tokens: each record is a keyword, a head
 * of a name and eight integers that ends its line, then data whose length the keyword decides.
 * Records are parsed in order until the name matches, so a malformed record ahead of the wanted
 * one fails the whole search. The byte range of each record's data lines is kept so that new data
 * can be spliced into the text in their place.
 */
#include "mapinfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "file_io.h"

namespace tarvik {
namespace {

struct tokens {
    // Held by reference: the text must outlive the tokens.
    const std::string &text;
    size_t pos = 0;

    bool word(std::string &out)
    {
        // Newlines count as space, so a record's values may run over any number of lines; false at
        // the end of the text.
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            pos++;
        size_t start = pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))
            pos++;
        out.assign(text, start, pos - start);
        return pos > start;
    }
    bool number(double &v)
    {
        std::string w;
        if (!word(w))
            return false;
        char *end;
        v = std::strtod(w.c_str(), &end);
        // The whole word must parse: "1.5x" is no number.
        return *end == '\0';
    }
    bool integer(long long &v)
    {
        double d;
        // out of range (or not a number) is no integer: casting it would be undefined
        if (!number(d) || !(d > -9e18 && d < 9e18) || d != static_cast<double>(static_cast<long long>(d)))
            return false;
        // Fractions are refused above: 2.5 is no integer.
        v = static_cast<long long>(d);
        return true;
    }
    void end_of_line()
    {
        while (pos < text.size() && text[pos] != '\n')
            pos++;
        if (pos < text.size())
            pos++;
    }
};

bool take(tokens &t, map_record &r, size_t n)
{
    // N alone is bounded here; values already in the record are checked by the callers that loop.
    if (n > max_map_values)
        return false;
    for (size_t i = 0; i < n; i++) {
        double v;
        if (!t.number(v))
            return false;
        r.values.push_back(v);
    }
    return true;
}

// Reads the numbers up to and including a terminating value pattern.
bool take_data(tokens &t, map_record &r)
{
    const std::string &k = r.keyword;
    if (k == "MAPBITMASK") {
        long long n;
        if (!t.integer(n) || n < 0)
            return false;
        // The count itself is kept as values[0], so the record holds n + 1 values.
        r.values.push_back(static_cast<double>(n));
        return take(t, r, static_cast<size_t>(n));
    }
    if (k == "MAP1D") {
        for (;;) {
            if (!take(t, r, 2) || r.values.size() > max_map_values)
                return false;
            // Pairs up to and including -1 -1, which is kept: "10 20 -1 -1" gives 4 values, one
            // window.
            if (r.values[r.values.size() - 2] == -1 && r.values.back() == -1)
                return true;
        }
    }
    if (k == "MAP2D") {
        for (;;) {
            long long n;
            if (!t.integer(n) || n < 0 || r.values.size() > max_map_values)
                return false;
            // Each polygon is a point count n and then 2n coordinates; a count of 0 ends the
            // record and is kept.
            r.values.push_back(static_cast<double>(n));
            if (n == 0)
                return true;
            if (!take(t, r, 2 * static_cast<size_t>(n)))
                return false;
        }
    }
    // 1024 pairs of numbers.
    if (k == "GATEARRAY")
        return take(t, r, 2048);
    if (k == "ARRAY1D" || k == "ARRAY2D" || k == "ARRAY3D") {
        long long n = 1;
        for (int c : r.range) {
            // All three ranges must be positive, even for ARRAY1D; ranges 10, 20, 1 need 200
            // values.
            if (c <= 0 || c > static_cast<long long>(max_map_values))
                return false;
            n *= c;
            if (n > static_cast<long long>(max_map_values))
                return false;
        }
        return take(t, r, static_cast<size_t>(n));
    }
    // An unknown keyword fails the record.
    return false;
}

bool head(tokens &t, map_record &r)
{
    long long v[8];
    if (!t.word(r.name))
        return false;
    // Eight integers in order: prec, base[3], range[3], space.
    for (long long &x : v)
        if (!t.integer(x) || x < -(1LL << 31) || x > (1LL << 40))
            return false;
    r.prec = static_cast<int>(v[0]);
    for (int i = 0; i < 3; i++) {
        r.base[i] = static_cast<int>(v[1 + i]);
        r.range[i] = static_cast<int>(v[4 + i]);
    }
    r.space = v[7];
    // The rest of the head line is skipped, so the data begins on the next line.
    t.end_of_line();
    return true;
}

size_t line_at(const std::string &text, size_t pos)
{
    // A 1-based count of the newlines before POS.
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(pos), '\n'));
}

} // namespace

bool find_placed_object(const std::string &text, const std::string &name, placed_object &out, std::string &error)
{
    std::istringstream in(text);
    std::string line;
    for (size_t n = 1; std::getline(in, line); n++) {
        std::istringstream fields(line);
        placed_object o;
        // Lines with other names or too few fields are skipped; the first matching line wins, and
        // size and offset are read in hex.
        if (!(fields >> o.kind >> o.name) || o.name != name)
            continue;
        if (!(fields >> std::hex >> o.size >> o.offset)) {
            error = "initdata.sort line " + std::to_string(n) + ": malformed line for " + name;
            return false;
        }
        o.line = n;
        out = o;
        return true;
    }
    error = "initdata.sort has no place for " + name + " (the sort directory's files come from another program?)";
    return false;
}

bool find_map_record(const std::string &text, const std::string &name, map_record &out, std::string &error)
{
    tokens t{text};
    for (;;) {
        map_record r;
        // Running out of text means the name has no record.
        if (!t.word(r.keyword)) {
            error = "no record for " + name + " in mapinfo";
            return false;
        }
        r.line = line_at(text, t.pos);
        if (!head(t, r)) {
            error = "mapinfo line " + std::to_string(r.line) + ": malformed record " + r.keyword;
            return false;
        }
        // Data begins at the start of the line after the head.
        r.data_begin = t.pos;
        if (!take_data(t, r)) {
            error = "mapinfo line " + std::to_string(r.line) + ": malformed data in record " + r.keyword + " " +
                    r.name;
            return false;
        }
        // The rest of the last data line is taken in, so the range covers whole lines.
        t.end_of_line();
        r.data_end = t.pos;
        // The name is compared only after the record parsed fully; the first record of the name
        // wins.
        if (r.name == name) {
            out = std::move(r);
            return true;
        }
    }
}

bool read_text_file(const std::string &path, std::string &text)
{
    // Refused when not_a_file gives a message for the path.
    if (!not_a_file(path).empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

bool write_text_file(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out << text) && out.flush();
}

bool replace_text_file(const std::string &path, const std::string &text)
{
    std::string temp = path + ".tmp";
    // The temporary file sits beside PATH, so the rename replaces it in one step and a reader sees
    // the old text or the new one whole.
    return write_text_file(temp, text) && std::rename(temp.c_str(), path.c_str()) == 0;
}

} // namespace tarvik
