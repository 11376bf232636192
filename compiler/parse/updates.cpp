// Spectrum updates (INC, DEC, SET, INCBITS): the spectrum, each channel as an expression or a
// list, the optional index and the SET value, checked and written at the statement's end.
#include "parse/parse_context.h"

#include <cstdio>
#include <string>

#include "actions/expressions.h"
#include "actions/spectrum_updates.h"
#include "diagnostics.h"
#include "semantics/autogain.h"
#include "semantics/sortwords.h"
#include "semantics/spectra.h"

namespace {

std::string channel_temporary(int dimension)
{
    // Channel n reads "_EXPRn" (1 to 3), leaving _EXPR4 for the index and _EXPR5 for a SET value.
    return "_EXPR" + std::to_string(dimension);
}

// The list type code of the tables as the trace shows it: 1 for an expression.
unsigned traced_code(ListKind kind)
{
    // GroupItem shows as an unsigned value with every bit set; Words falls out of the switch to
    // LIST_WORDS.
    switch (kind) {
    case ListKind::Expression: return 1;
    case ListKind::FromList: return LIST_FROM_LIST;
    case ListKind::Items: return LIST_ITEMS;
    case ListKind::Group: return LIST_GROUP;
    case ListKind::GroupItem: return static_cast<unsigned>(-1);
    case ListKind::Words: break;
    }
    return LIST_WORDS;
}

void generate_update(int kind, const spectable &s)
{
    const SpectrumUpdate &update = parse.update;
    const ListAxis *a = update.axes;
    std::string index = update.indexed ? "_EXPR4" : "";
    // Rows are dimensions 1 to 3 and columns are the kinds in the order dec, inc, set, so
    // dimension must be 1 to 3 and kind 0 to 2.
    static const char *names[3][3] = {{"do_dec1d", "do_inc1d", "do_set1d"},
                                      {"do_dec2d", "do_inc2d", "do_set2d"},
                                      {"do_dec3d", "do_inc3d", "do_set3d"}};
    announce_call(names[update.dimension - 1][kind]);
    if (trace >= 3)
        std::fprintf(yyerfp, "name1a_ptr = $%s$\nname1b_ptr = [%u]\n", a[0].name.c_str(),
                     traced_code(a[0].kind));
    // dimension * 3 + kind picks the routine: dimension 2 with kind 1 gives 7, do_inc2d. The
    // default takes 11, the 3D SET.
    switch (update.dimension * 3 + kind) {
    case 3: do_dec1d(a[0], s, index); break;
    case 4: do_inc1d(a[0], s, index); break;
    case 5: do_set1d(a[0], s, index, "_EXPR5"); break;
    case 6: do_dec2d(a[0], a[1], s, index); break;
    case 7: do_inc2d(a[0], a[1], s, index); break;
    case 8: do_set2d(a[0], a[1], s, index, "_EXPR5"); break;
    case 9: do_dec3d(a[0], a[1], a[2], s, index); break;
    case 10: do_inc3d(a[0], a[1], a[2], s, index); break;
    default: do_set3d(a[0], a[1], a[2], s, index, "_EXPR5"); break;
    }
}

// A SET cannot store a channel of a disc spectrum, whose channels are only counted up or down.
bool set_allowed(int kind, const spectable *spectrum)
{
    // Only a SET on a known disc spectrum is refused (C107); every other case passes.
    if (kind != UPDATE_SET || spectrum == nullptr || !spectrum->disc_based)
        return true;
    report(Diag::C107, parse.update.spectrum.c_str(), PREVIOUS_LINE);
    return false;
}

// INC F($G = L.E) INDEXED $G: the index is read inside the loop that binds $G.
bool bound_by_channel(const std::string &dollar)
{
    // True when some channel is a list whose dollar name is the index's.
    for (const ListAxis &axis : parse.update.axes)
        if (axis.is_list() && axis.dname == dollar)
            return true;
    return false;
}

} // namespace

void spec_update_start(int name_index)
{
    SpectrumUpdate &update = parse.update;
    // Clears the previous statement's update. The spectrum is looked up once here and the entry is
    // reused at the statement's end.
    update = SpectrumUpdate{};
    update.spectrum = name_text(name_index);
    update.entry = inquire_spectrum(update.spectrum);   // the one lookup of the statement
    update.frame_open = writing_code();
    // spec_update_end closes this frame only if it was opened here.
    if (update.frame_open)
        do_expr_valid_start();
}

void channel_expr_start(int dimension)
{
    parse.update.dimension = dimension;
    // channel stays nonzero while a channel expression is open; statement_recover sets it back to
    // 0.
    parse.update.channel = dimension;
    if (writing_code())
        do_internal_expr(channel_temporary(dimension).c_str());
}

void channel_expr_end(int dimension)
{
    ListAxis &axis = parse.update.axes[dimension - 1];
    // A list parameter name makes the axis that list, with no dollar name; otherwise the axis
    // reads the channel's temporary.
    if (parse.expression.is_param_list_name)
        axis = axis_of(parse.expression.list, "");
    else
        axis.name = channel_temporary(dimension);
    parse.update.channel = 0;
    if (writing_code())
        do_internal_expr_end();
}

void channel_list(int dimension, int dollar_index, int list_ref)
{
    parse.update.dimension = dimension;
    std::string dname = dollar_name_text(dollar_index);
    ListUse use;
    // The dollar word is defined only when the list name checks, but the axis is set from use
    // either way.
    if (check_paramlist_name(word_text(list_ref), &use, statement_line()))
        define_dollarword(dname, use.list, parse.levels.nextlevel);
    parse.update.axes[dimension - 1] = axis_of(use, dname);
}

void index_dollar(int dollar_index)
{
    std::string name = dollar_name_text(dollar_index);
    parse.update.indexed = true;
    if (!check_dollarword(name, parse.levels.nextlevel) || !writing_code())
        return;
    do_internal_expr("_EXPR4");
    // A dollar bound by a channel list is read inside that list's loop; any other dollar is read
    // as an ordinary operand.
    if (bound_by_channel(name))
        do_loop_dollar_operand(name);
    else
        do_operand(KIND_DOLLAR, name);
    do_internal_expr_end();
}

void index_expr_start()
{
    parse.update.indexed = true;
    if (writing_code())
        do_internal_expr("_EXPR4");
}

void index_expr_end()
{
    if (writing_code())
        do_internal_expr_end();
}

void set_value_start()
{
    if (writing_code())
        do_internal_expr("_EXPR5");
}

void set_update_end()
{
    // The SET value's expression is closed before the common end, which gets offset 0.
    if (writing_code())
        do_internal_expr_end();
    spec_update_end(UPDATE_SET, 0);
}

void incbits_offset(int offset)
{
    parse.update.offset_ok = check_spec_offset(parse.update.entry, parse.update.spectrum, offset);
}

void spec_update_end(int kind, int offset)
{
    const SpectrumUpdate &update = parse.update;
    const spectable *entry = update.entry;
    // INCBITS is always checked as a 1D update, whatever dimension was read.
    int dimension = kind == UPDATE_INCBITS ? 1 : update.dimension;
    bool ok = in_autogain_section() ? check_autogainspec_update(entry, update.spectrum, dimension, update.indexed)
                                    : check_spec_update(entry, update.spectrum, dimension, update.indexed);
    ok = ok && update.offset_ok;
    // set_allowed runs before ok is tested, so C107 is reported even when an earlier check has
    // already failed.
    ok = set_allowed(kind, entry) && ok;
    ok = ok && entry != nullptr;
    // All checks and reports above run even when no code is written.
    if (!update.frame_open || !writing_code())
        return;
    do_expr_valid_end();
    // When ok is false the frame is still closed, but empty, with no update written.
    if (ok && kind == UPDATE_INCBITS) {
        announce_call("do_incbits");
        do_incbits(update.axes[0], *entry, offset, update.indexed ? "_EXPR4" : "");
    } else if (ok) {
        generate_update(kind, *entry);
    }
    do_expr_valid_endblock();
}
