// *DATA: sortwords, gate maps, value and gate arrays, gains and array lists; and the numbers
// that the declarations read, kept by index.
#include "parse/parse_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "actions/gain.h"
#include "diagnostics.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/sortwords.h"

namespace {

constexpr int VALUE_CHUNK = 64;          // values handed to the array table at a time
constexpr int MAX_ARRAYLIST = 128;
constexpr long long MAX_ARRAY_VALUES = 16777216;   // 64 MB of values in "mapinfo"

struct Number {
    double value;
    int text;   // the REAL token's text, -1 for an integer
};
std::vector<Number> numbers;

struct SortwordState {
    int vartype = 0, initflag = 0, ival = 0, addr = -1;
} sortword;

// Limits of gate maps and arrays, in the order written; coordinates of the map being read.
std::vector<std::pair<int, int>> limits;
std::vector<int> coords;
std::string map_name;
bool map_accepted = false;
int ellipse_count = 0;

struct ValueArrayState {
    std::string name;
    int save = 0, type = 0;
    long long expected = 0, nthval = 0;
    bool declared = false, too_big = false;
    std::vector<int> ivalues;
    std::vector<float> rvalues;
} valuearray;

std::string gain_name;
int gain_maxgroup = 0;
std::string arraylist_name;
std::vector<std::string> arraylist_members;

std::pair<int, int> limit(std::size_t k)
{
    return k < limits.size() ? limits[k] : std::pair<int, int>{0, 0};
}

void flush_values(bool all)
{
    while (valuearray.ivalues.size() >= VALUE_CHUNK || (all && !valuearray.ivalues.empty())) {
        std::size_t n = std::min<std::size_t>(VALUE_CHUNK, valuearray.ivalues.size());
        write_idata(std::vector<int>(valuearray.ivalues.begin(), valuearray.ivalues.begin() + static_cast<long>(n)));
        valuearray.ivalues.erase(valuearray.ivalues.begin(), valuearray.ivalues.begin() + static_cast<long>(n));
    }
    while (valuearray.rvalues.size() >= VALUE_CHUNK || (all && !valuearray.rvalues.empty())) {
        std::size_t n = std::min<std::size_t>(VALUE_CHUNK, valuearray.rvalues.size());
        write_rdata(std::vector<float>(valuearray.rvalues.begin(), valuearray.rvalues.begin() + static_cast<long>(n)));
        valuearray.rvalues.erase(valuearray.rvalues.begin(), valuearray.rvalues.begin() + static_cast<long>(n));
    }
}

void declare_valuearray(int type)
{
    valuearray.type = type;
    valuearray.declared = true;
    if (valuearray.too_big)
        return;
    auto x = limit(0), y = limit(1), z = limit(2);
    declare_value_array(valuearray.name, type, valuearray.save, x.first, x.second, y.first, y.second,
                        z.first, z.second);
}

// A value in source order; those past the expected count are counted and dropped.
bool take_value()
{
    return valuearray.nthval++ < valuearray.expected && !valuearray.too_big;
}

} // namespace

int number_from_integer(int value)
{
    numbers.push_back({static_cast<double>(value), -1});
    return static_cast<int>(numbers.size()) - 1;
}

int number_from_real(int text_index)
{
    numbers.push_back({std::strtod(kept_text(text_index), nullptr), text_index});
    return static_cast<int>(numbers.size()) - 1;
}

double number_value(int index)
{
    return index >= 0 && index < static_cast<int>(numbers.size()) ? numbers[static_cast<std::size_t>(index)].value : 0.0;
}

void start_sortwords(int type)
{
    sortword = SortwordState();
    sortword.vartype = type;
}

void set_initial(int has_initial, int value)
{
    sortword.initflag = has_initial;
    sortword.ival = value;
}

void set_address(int address)
{
    sortword.addr = address;
}

void data_sortword(int name)
{
    def_sortword(name_of(name), sortword.vartype, sortword.initflag, sortword.ival, sortword.addr);
    sortword.initflag = sortword.ival = 0;
    sortword.addr = -1;
}

void data_float(int name, int has_initial, int number)
{
    float floatval = has_initial ? float_of(number) : 0.0f;
    if (trace >= 1)
        std::fprintf(yyerfp, "floatval=%20.12f\n", floatval);
    if (trace >= 3 && has_initial && numbers[static_cast<std::size_t>(number)].text >= 0)
        std::fprintf(yyerfp, "real text=$%s$, floatval=%20.12f\n",
                     kept_text(numbers[static_cast<std::size_t>(number)].text), floatval);
    def_float(name_of(name), has_initial, floatval);
}

void clear_limits()
{
    limits.clear();
}

void push_limits(int low, int high)
{
    limits.emplace_back(low, high);
}

void gatemap1d_start(int name)
{
    map_name = name_of(name);
    coords.clear();
    map_accepted = declare_1dgatemap_name(map_name, limit(0).first, limit(0).second);
}

void gate1d(int low, int high)
{
    if (low > high)
        report(Diag::D3, "", CURRENT_LINE);
    if (low < limit(0).first || high > limit(0).second)
        report(Diag::D7, "", CURRENT_LINE);
    coords.push_back(low);
    coords.push_back(high);
}

void gatemap1d_end()
{
    if (map_accepted)
        declare_1dgatemaps(coords);
}

void gatemap2d_start(int name)
{
    map_name = name_of(name);
    coords.clear();
    map_accepted = declare_2dgatemap_name(map_name, limit(0).first, limit(0).second, limit(1).first,
                                          limit(1).second);
}

void gate2d_point(int x, int y)
{
    if (x < limit(0).first || x > limit(0).second)
        report(Diag::D15, "", CURRENT_LINE);
    if (y < limit(1).first || y > limit(1).second)
        report(Diag::D16, "", CURRENT_LINE);
    coords.push_back(x);
    coords.push_back(y);
}

void gate2d_end()
{
    if (map_accepted)
        declare_2dgatemap(coords);
    coords.clear();
}

void gatemap2d_end()
{
    if (map_accepted)
        end_2dgatemaps();
}

void maskmap_start(int name)
{
    map_name = name_of(name);
    coords.clear();
    map_accepted = declare_maskgatemap_name(map_name);
}

void mask_word(int value)
{
    coords.push_back(value);
}

void maskmap_end()
{
    if (map_accepted)
        declare_maskgatemap_data(coords);
}

void ellipses_start(int name, int dimensions)
{
    map_name = name_of(name);
    coords.clear();
    ellipse_count = 0;
    map_accepted = declare_ellipse_gate_name(map_name, dimensions);
}

void ellipse_value(int value)
{
    coords.push_back(value);
}

void ellipse_end()
{
    if (map_accepted)
        declare_ellipse_gate(coords);
    coords.clear();
    ellipse_count++;
}

void ellipses_end()
{
    if (map_accepted)
        end_ellipse_gates(ellipse_count);
}

void valuearray_start(int name, int save)
{
    valuearray = ValueArrayState();
    valuearray.name = name_of(name);
    valuearray.save = save;
    long long expected = 1;
    for (std::size_t k = 0; k < 3; k++) {
        long long extent = static_cast<long long>(limit(k).second) - limit(k).first + 1;
        expected *= extent > 0 ? extent : 0;
        if (expected > MAX_ARRAY_VALUES)
            expected = MAX_ARRAY_VALUES + 1;
    }
    valuearray.expected = expected;
    if (expected > MAX_ARRAY_VALUES) {
        report(Diag::D20, valuearray.name.c_str(), statement_line());
        valuearray.too_big = true;
    }
}

void valuearray_integer(int value)
{
    if (!valuearray.declared)
        declare_valuearray(1);
    if (!take_value())
        return;
    if (valuearray.type == 1)
        valuearray.ivalues.push_back(value);
    else
        valuearray.rvalues.push_back(static_cast<float>(value));
    flush_values(false);
}

void valuearray_real(int number)
{
    if (!valuearray.declared)
        declare_valuearray(2);
    if (!take_value())
        return;
    valuearray.rvalues.push_back(float_of(number));
    flush_values(false);
}

void valuearray_end()
{
    if (!valuearray.declared)
        declare_valuearray(1);
    if (!valuearray.too_big) {
        for (long long n = valuearray.nthval; n < valuearray.expected; n++) {
            if (valuearray.type == 1)
                valuearray.ivalues.push_back(0);
            else
                valuearray.rvalues.push_back(0.0f);
            flush_values(false);
        }
        flush_values(true);
    }
    if (valuearray.too_big)
        return;
    if (valuearray.nthval < valuearray.expected)
        sort_error(diag_text(Diag::D10), valuearray.name.c_str(), PREVIOUS_LINE, WARNING);
    else if (valuearray.nthval > valuearray.expected)
        sort_error(diag_text(Diag::D11), valuearray.name.c_str(), PREVIOUS_LINE, WARNING);
}

void gatearray_start(int name)
{
    map_name = name_of(name);
    declare_gatearray(map_name);
}

void gatearray_element(int group, int low, int high)
{
    def_gatearray_element(group, low, high);
}

void gatearray_end()
{
    write_gatearray(map_name);
}

void gainword(int name, int a, int b, int c)
{
    declare_gainword_parms(name_of(name), float_of(a), float_of(b), float_of(c));
}

void gainarray_start(int name)
{
    gain_name = name_of(name);
    gain_maxgroup = 0;
    declare_gain_name(gain_name, 0);
}

void gainarray_element(int group, int a, int b, int c)
{
    def_gain_array_element(group, float_of(a), float_of(b), float_of(c));
    if (group > gain_maxgroup)
        gain_maxgroup = group;
}

void gainarray_end()
{
    set_gain_maxgroup(gain_name, gain_maxgroup);
}

void arraylist_start(int name)
{
    arraylist_name = name_of(name);
    arraylist_members.clear();
}

void arraylist_member(int name)
{
    if (static_cast<int>(arraylist_members.size()) < MAX_ARRAYLIST)
        arraylist_members.push_back(name_of(name));
}

void arraylist_end()
{
    if (static_cast<int>(arraylist_members.size()) >= MAX_ARRAYLIST)
        report(Diag::D19, arraylist_name.c_str(), PREVIOUS_LINE);
    declare_arraylist_name(arraylist_name, arraylist_members);
}
