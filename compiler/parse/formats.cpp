// *FORMATS: single parameters and groups with their items; and the range lists of group
// numbers, which *SPECTRA reads for its spectrum indices too.
#include "parse/parse_context.h"

#include <cstdio>
#include <string>
#include <vector>

#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/limits.h"

namespace {


// The range list lives in the shared parse context, so *SPECTRA reads the same values.
RangeList &range = parse.range;

// names and bits grow in step, one entry per item. itemflag records that items were dropped past
// MAX_ITEMS.
struct ItemState {
    std::vector<std::string> names;
    std::vector<int> bits;
    bool itemflag = false;
} group_items;

} // namespace

void range_start(int min, int max)
{
    range = RangeList();
    range.min = min;
    range.max = max;
    // lastval starts one below min, so a first value equal to min passes the ascending check.
    range.lastval = min - 1;
}

void range_add(int value)
{
    // An out-of-range value is dropped and does not move lastval, so the next value is checked
    // against the last one accepted.
    if (value < range.min || value > range.max) {
        range.range_error = true;
        return;
    }
    // Values must rise strictly; a duplicate or falling value is dropped.
    if (value <= range.lastval) {
        range.sequence_error = true;
        return;
    }
    // Past RANGE_SLOTS values are no longer stored, but lastval still advances, so order errors
    // are still caught.
    if (static_cast<int>(range.values.size()) < RANGE_SLOTS)
        range.values.push_back(value);
    range.lastval = value;
}

void range_add_span(int first, int last)
{
    // A reversed span, or one that does not start above lastval, is dropped whole.
    if (last < first || first <= range.lastval) {
        range.sequence_error = true;
        return;
    }
    if (first < range.min || last > range.max)
        range.range_error = true;
    // A span is clipped to min..max. With min 1 and max 100, the span 95..120 flags a range error
    // and adds 95..100.
    int low = first < range.min ? range.min : first;
    int high = last > range.max ? range.max : last;
    for (int value = low; value <= high && static_cast<int>(range.values.size()) < RANGE_SLOTS; value++)
        range_add(value);
}

void range_end()
{
    // At most RANGE_SLOTS-1 values are kept; more draws P6 and the list is cut.
    if (!check_limit(static_cast<long long>(range.values.size()), RANGE_SLOTS - 1, Diag::P6, "", CURRENT_LINE))
        range.values.resize(RANGE_SLOTS - 1);
    if (trace >= 1)
        std::fprintf(yyerfp, "end of grouprange rule: ndata=%d\n", static_cast<int>(range.values.size()));
}

void reset_format_state()
{
    group_items = ItemState();
    range = RangeList();
}

void single_parameter(int name, int address)
{
    define_single_parameter(name_of(name), address);
}

void add_item(int name, int bits)
{
    if (static_cast<int>(group_items.names.size()) >= MAX_ITEMS) {
        group_items.itemflag = true;
        if (trace >= 1)
            std::fprintf(yyerfp, "g_index=%d\n", static_cast<int>(group_items.names.size()));
        return;
    }
    group_items.names.push_back(name_of(name));
    group_items.bits.push_back(bits);
}

void end_group(int name)
{
    std::string group = name_of(name);
    // Each error is reported once per group, yet the group is still defined with what was kept.
    // Only the item state is cleared here; range_start clears the range.
    if (range.sequence_error)
        report(Diag::F15, group.c_str(), CURRENT_LINE);
    if (range.range_error)
        report(Diag::F16, group.c_str(), CURRENT_LINE);
    if (group_items.itemflag)
        report(Diag::F17, group.c_str(), CURRENT_LINE);
    define_group(group, range.values, group_items.names, group_items.bits);
    group_items = ItemState();
}
