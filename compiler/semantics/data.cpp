// What the *DATA tables share: the one namespace of their names, the "mapinfo" records, the
// "mapspace" file and the trace listing.
#include "semantics/data.h"

#include <cstdarg>

#include "diagnostics.h"
#include "semantics/data_tables.h"
#include "semantics/setup_files.h"
#include "semantics/sortwords.h"

namespace {

// The name field's width in "mapinfo" records and "mapspace" lines; %-*s pads a shorter name but
// never cuts a longer one, so a name past 30 characters pushes the later columns right.
constexpr int MAP_NAME_COLUMNS = 30;

} // namespace

void reset_data_tables()
{
    reset_gatemaps();
    reset_arrays();
    reset_gains();
    reset_arraylists();
}

// The four kinds share one namespace: a name taken by a gain, gate map, array or array list counts
// as taken for all of them, and the search stops at the first kind that has it.
bool search_data_names(const std::string &name)
{
    return search_gain_names(name) || search_gatemap_names(name) || search_array_names(name) ||
           search_arraylist_names(name);
}

void write_mapinfo_record(const char *keyword, const std::string &name, int prec, const int bases[3],
                          const int ranges[3], long long space)
{
    // The keyword is right-aligned in 12 columns and the name left-aligned in 30, followed by the
    // precision, the three bases, the three ranges and the byte count; all three axes are written
    // whatever the dimension.
    write_mapinfo_line("%12s %-*s %2d %5d %5d %5d %5d %5d %5d %10lld\n", keyword, MAP_NAME_COLUMNS,
                       name.c_str(), prec, bases[0], bases[1], bases[2], ranges[0], ranges[1],
                       ranges[2], space);
}

void write_mapinfo_line(const char *format, ...)
{
    FILE *file = mapinfo_stream();
    // Declarations are still taken when no "mapinfo" file is open; their lines are simply dropped.
    if (file == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
}

// Elliptical gate sets are listed but their gates live in the generated program, not in
// the maps' space.
void write_map_space(FILE *file)
{
    // The total counts the bytes of masks, 1D and 2D maps and all arrays, while the entry count
    // includes elliptical sets too. For example, a 1000-byte mask, an ellipse set of 4 gates and a
    // 400-byte array give 3 entries and 1400 bytes.
    long long total = 0;
    for (const auto &map : gatemap_table())
        if (map.type < GATE_ELLIPSE2D)
            total += map.space;
    for (const auto &array : array_table())
        total += array.space;
    int entries = static_cast<int>(gatemap_table().size() + array_table().size());
    std::fprintf(file, "%-60s%4d%12lld\n", "maps", entries, total);
    const char *line = "%-*s%2d%2d%5d%5d%5d%5d%5d%5d%10lld\n";
    // A map has no precision or third axis, so it is written with precision 1 and zeros for that
    // axis; a mask is written as type 1, the same as a 1D map.
    for (const auto &map : gatemap_table())
        std::fprintf(file, line, MAP_NAME_COLUMNS, map.name.c_str(), 1,
                     map.type == GATE_MASK ? 1 : map.type, map.bases[0], map.bases[1], 0,
                     map.ranges[0], map.ranges[1], 0, map.space);
    for (const auto &a : array_table())
        std::fprintf(file, line, MAP_NAME_COLUMNS, a.name.c_str(), a.prec, a.type, a.bases[0],
                     a.bases[1], a.bases[2], a.ranges[0], a.ranges[1], a.ranges[2], a.space);
}

void prdatainfo()
{
    std::fprintf(yyerfp, "sortwordnameptrs:\n");
    for (const auto &word : inquire_sortwords())
        std::fprintf(yyerfp, "   %s\n", word.name.c_str());
    std::fprintf(yyerfp, "sortword table:\n");
    for (const auto &w : inquire_sortwords())
        std::fprintf(yyerfp, "%s [%d] = %d, %20.12f at @%X (init: %d)\n", w.name.c_str(), w.type, w.i,
                     static_cast<double>(w.f), static_cast<unsigned>(w.address), w.initflag);
    std::fprintf(yyerfp, "start of gain table:\n");
    for (const auto &gain : gain_table()) {
        std::fprintf(yyerfp, "%s (%d)\n", gain.name.c_str(), gain.maxgroup);
        // A gain word has maxgroup -1, so only its name line is listed and its element-0
        // calibration is not.
        for (int g = 0; g <= gain.maxgroup; g++)
            std::fprintf(yyerfp, "    [%d] (%20.12f %20.12f %20.12f)\n", g, gain.p1[static_cast<std::size_t>(g)],
                         gain.p2[static_cast<std::size_t>(g)], gain.p3[static_cast<std::size_t>(g)]);
    }
    std::fprintf(yyerfp, "arraylist table:\n");
    int n = 0;
    for (const auto &list : arraylist_table()) {
        // The bracketed number is the list's position in declaration order, counted from 0.
        std::fprintf(yyerfp, "[%d] %s (%d members) (type %d)\n", n++, list.name.c_str(), list.nmembers,
                     list.type);
        for (const auto &member : list.memnameptrs)
            std::fprintf(yyerfp, " (%s)", member.c_str());
        std::fprintf(yyerfp, "\n");
    }
}
