// OUTPUT: the stream, then EVENT, names of groups and lists, subsets of their items, or new
// groups built from words.
#include "parse/parse_context.h"

#include "actions/expressions.h"
#include "actions/output.h"
#include "diagnostics.h"
#include "options.h"
#include "semantics/names.h"
#include "semantics/sortwords.h"

namespace {

constexpr int MAX_OUTPUT_ITEMS = 63;   // the item count of a short group header

OutputStatement &out()
{
    return parse.output;
}

bool writing()
{
    return out().ok && writing_code();
}

// Past 63 items C74 is reported once, at the end of the list.
bool items_fit(const char *object)
{
    if (static_cast<int>(out().items.size()) <= MAX_OUTPUT_ITEMS)
        return true;
    report(Diag::C74, object, statement_line());
    return false;
}

} // namespace

void output_start(int stream)
{
    out() = OutputStatement{};
    out().ok = stream >= 1 && stream <= OUTPUT_STREAMS;
    if (!out().ok)
        report(Diag::C71, std::to_string(stream).c_str(), CURRENT_LINE);
    else if (writing_code())
        do_output_start(stream);
}

void output_event()
{
    if (writing())
        do_output_event();
}

void output_name(int name_index)
{
    const std::string name = name_text(name_index);
    int type = -1;
    if (is_group_name(name))
        type = 1;
    else if (search_paramlist_names(name))
        type = 0;
    if (type < 0)
        report(Diag::C97, name.c_str(), statement_line());
    else if (writing())
        do_output_param(name, type);
}

void output_subset_start(int name_index)
{
    OutputStatement &o = out();
    o.name = name_text(name_index);
    o.items.clear();
    if (is_group_name(o.name)) {
        o.type = 1;
        o.group = o.name;
    } else if (search_paramlist_names(o.name)) {
        o.type = check_output_group_paramlist_name(o.name, &o.group, CURRENT_LINE) == 0 ? 0 : -1;
    } else {
        o.type = -1;
        report(Diag::C75, o.name.c_str(), CURRENT_LINE);
    }
}

void output_subset_item(int name_index)
{
    OutputStatement &o = out();
    const std::string item = name_text(name_index);
    if (o.type >= 0 && !check_item_name(o.group, item))
        o.type = -1;
    o.items.push_back(item);
}

void output_subset_end()
{
    OutputStatement &o = out();
    if (items_fit(o.name.c_str()) && o.type >= 0 && writing())
        do_output_group(o.name, o.type, o.items);
}

// The group number is computed into _EXPR1 inside a validity frame: the block is written only
// when the words the number reads are valid.
void output_newgroup_start()
{
    OutputStatement &o = out();
    o.items.clear();
    o.frame = writing();
    if (!o.frame)
        return;
    do_expr_valid_start();
    do_internal_expr("_EXPR1");
}

void output_newgroup_expr_end()
{
    if (out().frame && writing_code())
        do_internal_expr_end();
}

void output_newgroup_word(int ref)
{
    const std::string word = word_text(ref);
    if (word_kind(ref) == W_DOLLARITEM) {
        std::string dollar, item;
        if (!check_dollar_item_name(word, &dollar, &item))
            out().ok = false;
    } else if (!declare_sortword(word, 0)) {
        out().ok = false;
    }
    out().items.push_back(word);
}

void output_newgroup_end()
{
    OutputStatement &o = out();
    bool fits = items_fit("GROUP (...)");
    if (!o.frame)
        return;
    if (!writing_code()) {
        discard_valid_frames(valid_frames_open() - 1);
    } else {
        do_expr_valid_end();
        if (fits && o.ok)
            do_output_variable_group("_EXPR1", o.items);
        do_expr_valid_endblock();
    }
    o.frame = false;
}

void output_end()
{
    if (writing())
        do_output_end();
}
