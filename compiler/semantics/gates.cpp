// The gate maps of *DATA: mask maps, 1D and 2D maps, sets of elliptical gates; their
// "mapinfo" records and gate files, and the checks of commands that gate with them.
#include <cstdio>

#include "diagnostics.h"
#include "semantics/data_tables.h"
#include "semantics/formats.h"
#include "semantics/table_helpers.h"

namespace {

std::vector<gatestruct> gatemaps;
// The map whose data the grammar hands over next; -1 when its name step failed.
int open_map = -1;
FILE *gate_file = nullptr;
int open_gates = 0;   // gates written of the open elliptical set

void close_gate_file()
{
    if (gate_file != nullptr)
        std::fclose(gate_file);
    gate_file = nullptr;
}

// The name step that all gate maps share; false, with nothing entered, after a diagnostic.
bool gatemap_name_ok(const std::string &name, int line)
{
    return new_entry_ok(name, search_gatemap_names(name), Diag::D4, gatemaps.size(), MAX_GATEMAPS, Diag::D5, line);
}

// A map's space counts from channel 0, so its channels must be 0 or above, lowest first, and
// that space must fit an int.
bool map_shape_ok(const gatestruct &map, int line)
{
    if (map.type != GATE_1D && map.type != GATE_2D)
        return true;
    for (int axis = 0; axis < (map.type == GATE_2D ? 2 : 1); axis++)
        if (map.bases[axis] < 0 || map.ranges[axis] < 1) {
            report(Diag::D21, map.name.c_str(), line);
            return false;
        }
    return check_limit(map.space, MAX_MAP_SPACE, Diag::D22, map.name, line);
}

bool enter_gatemap(const gatestruct &map, int line)
{
    open_map = -1;
    if (!gatemap_name_ok(map.name, line) || !map_shape_ok(map, line))
        return false;
    gatemaps.push_back(map);
    if (!define_sort_name(map.name))
        return false;
    open_map = static_cast<int>(gatemaps.size()) - 1;
    return true;
}

gatestruct *open_map_of(int type)
{
    if (open_map < 0 || gatemaps[static_cast<std::size_t>(open_map)].type != type)
        return nullptr;
    return &gatemaps[static_cast<std::size_t>(open_map)];
}

void write_map_header(const char *keyword, const gatestruct &map)
{
    const int bases[3] = {map.bases[0], map.bases[1], 0};
    const int ranges[3] = {map.ranges[0], map.ranges[1], 0};
    write_mapinfo_record(keyword, map.name, 1, bases, ranges, map.space);
}

} // namespace

const std::vector<gatestruct> &gatemap_table() { return gatemaps; }

void reset_gatemaps()
{
    gatemaps.clear();
    open_map = -1;
    close_gate_file();
}

bool search_gatemap_names(const std::string &name, int *index)
{
    return search_by_name(gatemaps, name, index);
}

bool declare_maskgatemap_name(const std::string &name)
{
    return enter_gatemap({name, GATE_MASK, {0, 0}, {0, 1}, 0}, CURRENT_LINE);
}

void declare_maskgatemap_data(const std::vector<int> &values)
{
    gatestruct *map = open_map_of(GATE_MASK);
    if (map == nullptr)
        return;
    int n = static_cast<int>(values.size());
    map->ranges[0] = n;
    map->space = 2LL * n;
    write_map_header("MAPBITMASK", *map);
    write_mapinfo_line("%d\n", n);
    for (int word : values)
        write_mapinfo_line("%d\n", word);
}

// The map's space reaches from channel 0, whatever its lowest channel.
bool declare_1dgatemap_name(const std::string &name, int min, int max)
{
    long long space = static_cast<long long>(max) + 1;
    if (!enter_gatemap({name, GATE_1D, {min, 0}, {index_extent(min, max), 1}, space}, PREVIOUS_LINE))
        return false;
    write_map_header("MAP1D", gatemaps.back());
    return true;
}

void declare_1dgatemaps(const std::vector<int> &values)
{
    if (open_map_of(GATE_1D) == nullptr)
        return;
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        write_mapinfo_line("%d %d\n", values[i], values[i + 1]);
    write_mapinfo_line("-1 -1\n");
}

bool declare_2dgatemap_name(const std::string &name, int xmin, int xmax, int ymin, int ymax)
{
    long long space = (static_cast<long long>(xmax) + 1) * (static_cast<long long>(ymax) + 1);
    gatestruct map{name, GATE_2D, {xmin, ymin}, {index_extent(xmin, xmax), index_extent(ymin, ymax)}, space};
    if (!enter_gatemap(map, PREVIOUS_LINE))
        return false;
    write_map_header("MAP2D", gatemaps.back());
    return true;
}

void declare_2dgatemap(const std::vector<int> &values)
{
    if (open_map_of(GATE_2D) == nullptr)
        return;
    write_mapinfo_line("%d\n", static_cast<int>(values.size() / 2));
    for (std::size_t i = 0; i + 1 < values.size(); i += 2)
        write_mapinfo_line("%d %d\n", values[i], values[i + 1]);
}

void end_2dgatemaps()
{
    if (open_map_of(GATE_2D) != nullptr)
        write_mapinfo_line("0\n");
}

// The gates of an elliptical set go to a gate file named after the set; the entry stays
// unregistered when that file cannot be written.
bool declare_ellipse_gate_name(const std::string &name, int dimensions)
{
    open_map = -1;
    if (dimensions != 2 && dimensions != 3) {
        std::fprintf(yyerfp, "\a***Sort bug: unknown elliptical gate dimension [%d]\n\n", dimensions);
        return false;
    }
    if (!gatemap_name_ok(name, PREVIOUS_LINE))
        return false;
    gatemaps.push_back({name, dimensions == 2 ? GATE_ELLIPSE2D : GATE_ELLIPSE3D, {0, 0}, {0, 0}, 0});
    close_gate_file();
    gate_file = std::fopen(name.c_str(), "w");
    if (gate_file == nullptr) {
        std::fprintf(yyerfp, "\a***Cannot open '%s' to store gate information\n\n", name.c_str());
        return false;
    }
    if (!define_sort_name(name))
        return false;
    open_map = static_cast<int>(gatemaps.size()) - 1;
    open_gates = 0;
    return true;
}

// A set past its limit is reported once; the gates after that are not written.
void declare_ellipse_gate(const std::vector<int> &values)
{
    if (open_map < 0 || gatemaps[static_cast<std::size_t>(open_map)].type < GATE_ELLIPSE2D ||
        gate_file == nullptr || open_gates > MAX_ELLIPSE_GATES)
        return;
    const std::string &name = gatemaps[static_cast<std::size_t>(open_map)].name;
    if (!check_room(static_cast<std::size_t>(open_gates++), MAX_ELLIPSE_GATES, Diag::D23, name, statement_line()))
        return;
    for (int value : values)
        std::fprintf(gate_file, "%d ", value);
    std::fprintf(gate_file, "\n");
}

void end_ellipse_gates(int count)
{
    if (open_map >= 0 && gatemaps[static_cast<std::size_t>(open_map)].type >= GATE_ELLIPSE2D)
        gatemaps[static_cast<std::size_t>(open_map)].space = count;
    close_gate_file();
}

bool check_gates(const std::string &mapname, int usage_type, int error_line)
{
    int index;
    if (!search_gatemap_names(mapname, &index)) {
        report(Diag::C15, mapname.c_str(), error_line);
        return false;
    }
    Diag code;
    switch (gatemaps[static_cast<std::size_t>(index)].type) {
    case GATE_MASK:
        if (usage_type == 0)
            return true;
        code = Diag::C86;
        break;
    case GATE_1D:
        if (usage_type == 1)
            return true;
        code = usage_type == 0 ? Diag::C87 : usage_type == 2 ? Diag::C88 : Diag::C14;
        break;
    case GATE_2D:
    case GATE_ELLIPSE2D:
        if (usage_type == 2)
            return true;
        code = usage_type == 0 ? Diag::C87 : usage_type == 1 ? Diag::C89 : Diag::C14;
        break;
    case GATE_ELLIPSE3D:
        if (usage_type == 3)
            return true;
        code = Diag::C14;
        break;
    default:
        code = Diag::C14;
        break;
    }
    report(code, mapname.c_str(), error_line);
    return false;
}

std::vector<std::string> inquire_gatemaps()
{
    std::vector<std::string> names;
    for (const auto &map : gatemaps)
        names.push_back(map.name);
    return names;
}

const gatestruct *inquire_gatemap(const std::string &name)
{
    int index;
    return search_gatemap_names(name, &index) ? &gatemaps[static_cast<std::size_t>(index)] : nullptr;
}
