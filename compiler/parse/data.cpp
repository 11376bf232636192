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
#include "semantics/limits.h"
#include "semantics/sortwords.h"

namespace {

// flush_values sends buffered values in chunks of this size.
constexpr int VALUE_CHUNK = 64;          // values handed to the array table at a time

struct Number {
    double value;
    // Kept so that trace level 3 can show the token text.
    int text;   // the REAL token's text, -1 for an integer
};

struct SortwordState {
    // addr -1 means no address was given. vartype lasts for the whole statement, while
    // data_sortword resets the other fields after each word.
    int vartype = 0, initflag = 0, ival = 0, addr = -1;
};

// The gate map being read: its coordinates, and the ellipses of an elliptical set.
struct MapState {
    std::string name;
    std::vector<int> coords;
    // Set from the name declaration. When it is false, coordinates are still gathered but never
    // declared.
    bool accepted = false;
    int ellipses = 0;
};

struct ValueArrayState {
    std::string name;
    int save = 0, type = 0;
    // expected is the product of the three extents, capped at MAX_ARRAY_VALUES+1. nthval counts
    // every value read, including dropped ones.
    long long expected = 0, nthval = 0;
    // declared is set by the first value or by the end, and the kind of that first value fixes the
    // array's type.
    bool declared = false, too_big = false;
    std::vector<int> ivalues;
    std::vector<float> rvalues;
};

// The gain array being read, and the calibration a, b, c just read (numbers by index).
struct GainState {
    std::string name;
    int maxgroup = 0;
    // These are number indices, converted with float_of when a gain word or element is declared.
    int a = 0, b = 0, c = 0;
};

struct ArrayListState {
    std::string name;
    std::vector<std::string> members;
};

// What the *DATA statements have read, each piece once.
struct DataState {
    std::vector<Number> numbers;
    SortwordState sortword;
    std::vector<std::pair<int, int>> limits;   // of gate maps and arrays, in the order written
    MapState map;
    ValueArrayState valuearray;
    GainState gain;
    ArrayListState arraylist;
} state;

ValueArrayState &valuearray = state.valuearray;

std::pair<int, int> limit(std::size_t k)
{
    // A missing dimension reads as (0, 0), which is an extent of 1 in valuearray_start. So an
    // array of 1..10 alone expects 10 values.
    return k < state.limits.size() ? state.limits[k] : std::pair<int, int>{0, 0};
}

void flush_values(bool all)
{
    // While values are read, only full chunks are sent. With all set, the remaining partial chunk
    // goes too. For example, 130 values with all false send two chunks of 64 and keep 2.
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
    // A missing y or z dimension passes (0, 0).
    auto x = limit(0), y = limit(1), z = limit(2);
    declare_value_array(valuearray.name, type, valuearray.save, x.first, x.second, y.first, y.second,
                        z.first, z.second);
}

// A value in source order; those past the expected count are counted and dropped.
bool take_value()
{
    // nthval is incremented even for dropped values, so valuearray_end can tell too many from too
    // few. With expected 3, the fourth value tests 3 < 3 and is dropped.
    return valuearray.nthval++ < valuearray.expected && !valuearray.too_big;
}

} // namespace

int number_from_integer(int value)
{
    state.numbers.push_back({static_cast<double>(value), -1});
    // The index of the new entry is what the grammar passes on to number_value.
    return static_cast<int>(state.numbers.size()) - 1;
}

int number_from_real(int text_index)
{
    // The value is parsed from the kept token text, and the text index is stored for tracing.
    state.numbers.push_back({std::strtod(kept_text(text_index), nullptr), text_index});
    return static_cast<int>(state.numbers.size()) - 1;
}

double number_value(int index)
{
    const std::vector<Number> &numbers = state.numbers;
    // An index outside the table gives 0.0.
    return index >= 0 && index < static_cast<int>(numbers.size()) ? numbers[static_cast<std::size_t>(index)].value : 0.0;
}

void start_sortwords(int type)
{
    state.sortword = SortwordState();
    state.sortword.vartype = type;
}

void set_initial(int has_initial, int value)
{
    state.sortword.initflag = has_initial;
    state.sortword.ival = value;
}

void set_address(int address)
{
    state.sortword.addr = address;
}

void data_sortword(int name)
{
    SortwordState &word = state.sortword;
    def_sortword(name_of(name), word.vartype, word.initflag, word.ival, word.addr);
    // The initial value and the address apply to one word only.
    word.initflag = word.ival = 0;
    word.addr = -1;
}

void data_float(int name, int has_initial, int number)
{
    float floatval = has_initial ? float_of(number) : 0.0f;
    if (trace >= 1)
        std::fprintf(yyerfp, "floatval=%20.12f\n", floatval);
    // has_initial is tested before numbers is indexed. The text is shown only for a REAL token,
    // because an integer's text is -1.
    if (trace >= 3 && has_initial && state.numbers[static_cast<std::size_t>(number)].text >= 0)
        std::fprintf(yyerfp, "real text=$%s$, floatval=%20.12f\n",
                     kept_text(state.numbers[static_cast<std::size_t>(number)].text), floatval);
    def_float(name_of(name), has_initial, floatval);
}

void clear_limits()
{
    state.limits.clear();
}

void push_limits(int low, int high)
{
    state.limits.emplace_back(low, high);
}

void gatemap1d_start(int name)
{
    state.map.name = name_of(name);
    state.map.coords.clear();
    // A one-dimensional map uses the first pair of limits.
    state.map.accepted = declare_1dgatemap_name(state.map.name, limit(0).first, limit(0).second);
}

void gate1d(int low, int high)
{
    // D3 is reported for a reversed pair and D7 for a pair outside the limits. The pair is kept
    // either way.
    if (low > high)
        report(Diag::D3, "", CURRENT_LINE);
    if (low < limit(0).first || high > limit(0).second)
        report(Diag::D7, "", CURRENT_LINE);
    state.map.coords.push_back(low);
    state.map.coords.push_back(high);
}

void gatemap1d_end()
{
    if (state.map.accepted)
        declare_1dgatemaps(state.map.coords);
}

void gatemap2d_start(int name)
{
    state.map.name = name_of(name);
    state.map.coords.clear();
    state.map.accepted = declare_2dgatemap_name(state.map.name, limit(0).first, limit(0).second, limit(1).first,
                                                limit(1).second);
}

void gate2d_point(int x, int y)
{
    // Each coordinate is checked against its own dimension's limits, and the point is kept either
    // way.
    if (x < limit(0).first || x > limit(0).second)
        report(Diag::D15, "", CURRENT_LINE);
    if (y < limit(1).first || y > limit(1).second)
        report(Diag::D16, "", CURRENT_LINE);
    state.map.coords.push_back(x);
    state.map.coords.push_back(y);
}

void gate2d_end()
{
    if (state.map.accepted)
        declare_2dgatemap(state.map.coords);
    // Cleared so that each gate of the map starts with no points.
    state.map.coords.clear();
}

void gatemap2d_end()
{
    if (state.map.accepted)
        end_2dgatemaps();
}

void maskmap_start(int name)
{
    state.map.name = name_of(name);
    state.map.coords.clear();
    state.map.accepted = declare_maskgatemap_name(state.map.name);
}

void mask_word(int value)
{
    state.map.coords.push_back(value);
}

void maskmap_end()
{
    if (state.map.accepted)
        declare_maskgatemap_data(state.map.coords);
}

void ellipses_start(int name, int dimensions)
{
    state.map.name = name_of(name);
    state.map.coords.clear();
    state.map.ellipses = 0;
    state.map.accepted = declare_ellipse_gate_name(state.map.name, dimensions);
}

void ellipse_value(int value)
{
    state.map.coords.push_back(value);
}

void ellipse_end()
{
    if (state.map.accepted)
        declare_ellipse_gate(state.map.coords);
    state.map.coords.clear();
    // Counted even when the name was not accepted.
    state.map.ellipses++;
}

void ellipses_end()
{
    if (state.map.accepted)
        end_ellipse_gates(state.map.ellipses);
}

void valuearray_start(int name, int save)
{
    valuearray = ValueArrayState();
    valuearray.name = name_of(name);
    valuearray.save = save;
    long long expected = 1;
    for (std::size_t k = 0; k < 3; k++) {
        // Limits of 1..10 give an extent of 10, and a high below the low gives 0, which makes
        // expected 0. Capping after each factor holds the product at MAX_ARRAY_VALUES+1, enough
        // for check_limit to report D20.
        long long extent = static_cast<long long>(limit(k).second) - limit(k).first + 1;
        expected *= extent > 0 ? extent : 0;
        if (expected > MAX_ARRAY_VALUES)
            expected = MAX_ARRAY_VALUES + 1;
    }
    valuearray.expected = expected;
    // An array that is too big reads its values but stores and declares none.
    valuearray.too_big = !check_limit(expected, MAX_ARRAY_VALUES, Diag::D20, valuearray.name, statement_line());
}

void valuearray_integer(int value)
{
    if (!valuearray.declared)
        declare_valuearray(1);
    // The first value declares the array: integer as type 1 in valuearray_integer, real as type 2
    // in valuearray_real.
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
        // Missing values are padded with zeros without touching nthval. For example, expected 10
        // with 7 read adds three zeros, then D10 is reported.
        for (long long n = valuearray.nthval; n < valuearray.expected; n++) {
            if (valuearray.type == 1)
                valuearray.ivalues.push_back(0);
            else
                valuearray.rvalues.push_back(0.0f);
            flush_values(false);
        }
        // Sends the last partial chunks.
        flush_values(true);
    }
    if (valuearray.too_big)
        return;
    // Both reports are warnings: D10 for too few values, D11 for too many, whose extras take_value
    // has already dropped.
    if (valuearray.nthval < valuearray.expected)
        sort_error(diag_text(Diag::D10), valuearray.name.c_str(), PREVIOUS_LINE, WARNING);
    else if (valuearray.nthval > valuearray.expected)
        sort_error(diag_text(Diag::D11), valuearray.name.c_str(), PREVIOUS_LINE, WARNING);
}

void gatearray_start(int name)
{
    state.map.name = name_of(name);
    declare_gatearray(state.map.name);
}

void gatearray_element(int group, int low, int high)
{
    def_gatearray_element(group, low, high);
}

void gatearray_end()
{
    write_gatearray(state.map.name);
}

void gain_parameters(int a, int b, int c)
{
    state.gain.a = a;
    state.gain.b = b;
    state.gain.c = c;
}

void gainword(int name)
{
    const GainState &g = state.gain;
    declare_gainword_parms(name_of(name), float_of(g.a), float_of(g.b), float_of(g.c));
}

void gainarray_start(int name)
{
    state.gain.name = name_of(name);
    state.gain.maxgroup = 0;
    // The maximum group is tracked as elements are read and set by gainarray_end.
    declare_gain_name(state.gain.name, 0);
}

void gainarray_element(int group)
{
    const GainState &g = state.gain;
    def_gain_array_element(group, float_of(g.a), float_of(g.b), float_of(g.c));
    if (group > state.gain.maxgroup)
        state.gain.maxgroup = group;
}

void gainarray_end()
{
    set_gain_maxgroup(state.gain.name, state.gain.maxgroup);
}

void arraylist_start(int name)
{
    state.arraylist.name = name_of(name);
    state.arraylist.members.clear();
}

void arraylist_member(int name)
{
    // Members past MAX_LIST_MEMBERS are dropped. The size then exceeds MAX_LIST_MEMBERS-1, so
    // arraylist_end reports D19.
    if (static_cast<int>(state.arraylist.members.size()) < MAX_LIST_MEMBERS)
        state.arraylist.members.push_back(name_of(name));
}

void arraylist_end()
{
    // the last place is never a member's: a list that fills it is one too long
    check_limit(static_cast<long long>(state.arraylist.members.size()), MAX_LIST_MEMBERS - 1, Diag::D19,
                state.arraylist.name, PREVIOUS_LINE);
    // The list is declared even when too long, with the members that were kept.
    declare_arraylist_name(state.arraylist.name, state.arraylist.members);
}
