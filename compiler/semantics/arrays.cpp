// The arrays of *DATA: value arrays of integers or reals in 1 to 3 dimensions, and gate
// arrays of one window per group number; their "mapinfo" records.
#include <cstdio>

#include "diagnostics.h"
#include "semantics/data_tables.h"
#include "semantics/formats.h"
#include "semantics/table_helpers.h"

namespace {

constexpr int GATEARRAY_SPACE = 32768;

struct GatePair {
    int flag, lo, hi;
};

std::vector<arraytable> arrays;
// The array whose values or windows the grammar hands over next; -1 when its name step failed.
int open_array = -1;
// The windows of the gate array being built; groups that it does not give get the window 0 0,
// never one left from the gate array before.
GatePair gatepairs[GAIN_GROUPS];

bool array_name_ok(const std::string &name, int line)
{
    return new_entry_ok(name, search_array_names(name), Diag::D4, arrays.size(), MAX_ARRAYS, Diag::D12, line);
}

// The space of a value array counts from index 0, so indices must be 0 or above, lowest first,
// and that space must fit an int.
bool array_shape_ok(const arraytable &array, int line)
{
    if (array.type == ARRAY_GATE)
        return true;
    for (int axis = 0; axis < 3; axis++)
        if (array.bases[axis] < 0 || array.ranges[axis] < 1) {
            report(Diag::D21, array.name.c_str(), line);
            return false;
        }
    return check_limit(array.space, MAX_MAP_SPACE, Diag::D22, array.name, line);
}

bool enter_array(const arraytable &array, int line)
{
    open_array = -1;
    if (!array_name_ok(array.name, line) || !array_shape_ok(array, line))
        return false;
    arrays.push_back(array);
    if (!define_sort_name(array.name))
        return false;
    open_array = static_cast<int>(arrays.size()) - 1;
    return true;
}

const arraytable *open_array_of(int type)
{
    if (open_array < 0 || arrays[static_cast<std::size_t>(open_array)].type != type)
        return nullptr;
    return &arrays[static_cast<std::size_t>(open_array)];
}

void write_array_header(const char *keyword, const arraytable &array)
{
    write_mapinfo_record(keyword, array.name, array.prec, array.bases, array.ranges, array.space);
}

} // namespace

const std::vector<arraytable> &array_table() { return arrays; }

void reset_arrays()
{
    arrays.clear();
    open_array = -1;
    for (auto &pair : gatepairs)
        pair = {0, 0, 0};
}

bool search_array_names(const std::string &name, int *index)
{
    return search_by_name(arrays, name, index);
}

// The space reaches from index 0 of every axis, not from the lowest index.
bool declare_value_array(const std::string &name, int type, int save, int xmin, int xmax, int ymin,
                         int ymax, int zmin, int zmax)
{
    int dim = zmax != 0 ? 3 : ymax != 0 ? 2 : 1;
    long long space = 4;
    for (int top : {xmax, ymax, zmax})
        if (__builtin_mul_overflow(space, static_cast<long long>(top) + 1, &space))
            space = LLONG_MAX;   // far past any space allowed: refused below
    arraytable array{name, type == ARRAY_FLOAT ? ARRAY_FLOAT : ARRAY_INT, dim,
                     type == ARRAY_FLOAT ? PREC_FLOAT : PREC_INT, {xmin, ymin, zmin},
                     {index_extent(xmin, xmax), index_extent(ymin, ymax), index_extent(zmin, zmax)},
                     space, save ? 1 : 0};
    if (!enter_array(array, PREVIOUS_LINE))
        return false;
    static const char *const keywords[] = {"ARRAY1D", "ARRAY2D", "ARRAY3D"};
    write_array_header(keywords[dim - 1], arrays.back());
    return true;
}

void write_idata(const std::vector<int> &values)
{
    if (open_array_of(ARRAY_INT) == nullptr)
        return;
    for (int value : values)
        write_mapinfo_line("%d\n", value);
}

void write_rdata(const std::vector<float> &values)
{
    if (open_array_of(ARRAY_FLOAT) == nullptr)
        return;
    for (float value : values)
        write_mapinfo_line("%20.12f\n", static_cast<double>(value));
}

bool declare_gatearray(const std::string &name)
{
    // cleared even for a refused name, so that its windows are checked on their own
    for (auto &pair : gatepairs)
        pair = {0, 0, 0};
    arraytable array{name, ARRAY_GATE, 2, PREC_GATE, {0, 0, 0}, {GAIN_GROUPS, 2, 0}, GATEARRAY_SPACE, 0};
    if (!enter_array(array, CURRENT_LINE))
        return false;
    write_array_header("GATEARRAY", arrays.back());
    return true;
}

int def_gatearray_element(int group, int low, int high)
{
    std::string number = std::to_string(group);
    if (group < 0 || group >= GAIN_GROUPS) {
        report(Diag::D13, number.c_str(), CURRENT_LINE);
        return 1;
    }
    GatePair &pair = gatepairs[group];
    if (pair.flag) {
        report(Diag::D14, number.c_str(), CURRENT_LINE);
        return 1;
    }
    pair = {1, low, high};
    return 0;
}

void write_gatearray(const std::string &name)
{
    const arraytable *array = open_array_of(ARRAY_GATE);
    if (array == nullptr || array->name != name)
        return;
    for (const auto &pair : gatepairs)
        write_mapinfo_line("%d %d\n", pair.lo, pair.hi);
}

bool check_indexgate_name(const std::string &name)
{
    int index;
    if (!search_array_names(name, &index)) {
        report(Diag::C99, name.c_str(), CURRENT_LINE);
        return false;
    }
    if (arrays[static_cast<std::size_t>(index)].type != ARRAY_GATE) {
        report(Diag::C100, name.c_str(), CURRENT_LINE);
        return false;
    }
    return true;
}

std::vector<std::string> inquire_arrays()
{
    std::vector<std::string> names;
    for (const auto &array : arrays)
        names.push_back(array.name);
    return names;
}

const arraytable *inquire_array(const std::string &name)
{
    int index;
    return search_array_names(name, &index) ? &arrays[static_cast<std::size_t>(index)] : nullptr;
}
