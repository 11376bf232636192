// GAIN: the word or list calibrated, the gain object, the factor, and the statement's code.
#include "parse/parse_context.h"

#include <string>

#include "actions/expressions.h"
#include "actions/gain.h"
#include "diagnostics.h"
#include "semantics/data.h"
#include "semantics/sortwords.h"

namespace {

// The GAIN statement being read.
struct GainStatement {
    GainTarget target;
    GainRecord record;
    bool factor = false;
    bool frame_open = false;
    bool ok = true;
} gain;

// A name in the place of the word: a sortword or single parameter, or a word or item-pointer
// list whose elements are calibrated one by one; any other name becomes a sortword.
bool gain_name(const std::string &name)
{
    if (is_sortword_defined(name))
        return true;
    if (is_list_name(name)) {
        report(Diag::C22, name.c_str(), statement_line());
        ListUse use;
        if (!check_paramlist_name(name, &use, statement_line()))
            return false;
        gain.target.list = axis_of(use, "");
        return true;
    }
    report(Diag::C77, name.c_str(), statement_line());
    return declare_sortword(name, 0);
}

} // namespace

void gain_start()
{
    gain = GainStatement{};
    // INDEXED reads its index as a spectrum update does: from a fresh update
    parse.update = SpectrumUpdate{};
    gain.frame_open = writing_code();
    if (gain.frame_open)
        do_expr_valid_start();
}

void gain_word(int ref)
{
    std::string name = word_text(ref), group, item;
    gain.target.word = name;
    switch (word_kind(ref)) {
    case W_PARAMNAME: gain.ok = check_group_num_item_name(name); break;
    case W_DOLLARITEM: gain.ok = check_dollar_item_name(name, &group, &item); break;
    default: gain.ok = gain_name(name);
    }
    Variable v;
    if (gain.ok && !gain.target.list.is_list() && inquire_variable(name, &v)) {
        gain.target.kind = v.type;
        gain.target.group_number = v.ival;
    }
}

// list.item: the item of each group of a group list. A group's own item is one word, not a list.
void gain_list(int name_index)
{
    std::string name = name_text(name_index);
    gain.target.word = name;
    if (is_group_name(name.substr(0, name.find('.')))) {
        std::string group, item;
        check_group_item_name(name, &group, &item);
        report(Diag::C102, name.c_str(), statement_line());
        gain.ok = false;
        return;
    }
    ListUse use;
    gain.ok = check_paramlist_name(name, &use, statement_line());
    gain.target.list = axis_of(use, "");
}

void gain_object(int kind, int name_index)
{
    gain.record.name = name_text(name_index);
    const std::string &name = gain.record.name;
    bool found = kind == GAIN_BY_WORD ? check_gainword(name, statement_line()) : check_gainarray(name, statement_line());
    gain.ok = found && gain.ok;
}

void gain_arraylist_start(int name_index)
{
    gain.record.name = name_text(name_index);
    if (writing_code())
        do_internal_expr("_EXPR1");
}

// Every member must be a gain array: the element an index or a group number chooses is read from it.
void gain_arraylist_end()
{
    if (writing_code())
        do_internal_expr_end();
    const std::string &name = gain.record.name;
    bool found = check_gainarraylist(name, statement_line()) && check_gainarraylist_arrays(name, statement_line());
    gain.ok = found && gain.ok;
    if (const arraylisttable *list = inquire_arraylist(name))
        gain.record.members = list->nmembers;
}

void gain_factor_start()
{
    gain.factor = true;
    if (writing_code())
        do_internal_expr("_floatEXPR5");
}

void gain_factor_end()
{
    if (writing_code())
        do_internal_expr_end();
}

void gain_end()
{
    if (!gain.frame_open || !writing_code())
        return;
    if (gain.ok && !gain.target.list.is_list())
        sortword_decode(gain.target.word);   // the word's own validity joins the frame's condition
    do_expr_valid_end();
    if (gain.ok) {
        announce_call("do_gain");
        do_gain(gain.target, gain.record, parse.update.indexed ? "_EXPR4" : "",
                gain.factor ? "_floatEXPR5" : "");
    }
    do_expr_valid_endblock();
}
