// The checks of expression operands and operators, and the calls into the expression
// generator, which are made only while code is being written.
#include "parse/parse_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "actions/expressions.h"
#include "diagnostics.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/sortwords.h"

namespace {

// Both aliases point into the shared parse context, so every function below reads and writes the
// same expression and lookup state that the grammar's other rules see.
ExpressionState &expression = parse.expression;
PendingLookup &lookup = parse.lookup;

// A name that is a parameter list, in a spectrum channel: the list is the channel.
bool channel_is_list(const std::string &name, int kind)
{
    // A list can stand as the channel only inside a spectrum update with a channel, and only for
    // the INC forms of a name. In any other case this returns false and operand_word takes its
    // ordinary path.
    if (parse.update.channel == 0 || (kind != W_INCNAME && kind != W_INCDOTNAME))
        return false;
    if (!is_list_name(name))
        return false;
    // Marking the list here lets list_operator_check report C54 for an operator that follows it in
    // the same expression.
    expression.is_param_list_name = true;
    check_paramlist_name(name, &expression.list, statement_line());
    // If an operand or function came before, the list is not standing alone, so C54 is reported.
    // The function still returns true, so the name is not checked again as a word.
    if (expression.argflag)
        report(Diag::C54, name.c_str(), statement_line());
    if (writing_code())
        do_operand(KIND_LIST, name);
    return true;
}

// Numbered-item, group.item and $-item names go to their own checks, and their result is returned.
// Any other kind is declared as a sortword and passes. The group and item outputs are not used.
bool checked_compound(const std::string &name, int kind)
{
    std::string group, item;
    if (kind == W_PARAMNAME)
        return check_group_num_item_name(name);
    if (kind == W_DOTNAME || kind == W_INCDOTNAME)
        return check_group_item_name(name, &group, &item);
    if (kind == W_DOLLARITEM)
        return check_dollar_item_name(name, &group, &item);
    declare_sortword(name, 0);
    return true;
}

void write_resolved(const std::string &name)
{
    // inquire_variable fills in the kind, ival and fval that do_operand receives. The check runs
    // even when no code is being written.
    Variable v;
    inquire_variable(name, &v);
    if (writing_code())
        do_operand(v.type, name, v.ival, v.fval);
}

// A JOIN half: a single parameter, a WORD sortword or a 16-bit item.
bool join_operand_ok(const std::string &name)
{
    // A single parameter or a WORD sortword passes at once. A group or numbered item passes only
    // when it is 16 bits wide; otherwise it draws C80. Any other kind draws C3.
    Variable v;
    inquire_variable(name, &v);
    if (trace >= 1)
        std::fprintf(yyerfp, "optype=%d\n", v.type);
    if (v.type == KIND_SINGLE || v.type == KIND_WORD)
        return true;
    if (v.type == KIND_GROUP_ITEM || v.type == KIND_NUMBERED_ITEM) {
        if (inquire_item_nbits(name) == 16)
            return true;
        report(Diag::C80, name.c_str(), statement_line());
        return false;
    }
    report(Diag::C3, name.c_str(), statement_line());
    return false;
}

// The array of a lookup, or null after C2.
const arraytable *value_array(const std::string &name)
{
    const arraytable *array = inquire_array(name);
    // C2 covers both an unknown name and an array that is neither integer nor float.
    if (array == nullptr || (array->type != ARRAY_INT && array->type != ARRAY_FLOAT)) {
        report(Diag::C2, name.c_str(), statement_line());
        return nullptr;
    }
    // A wrong index count draws C82, but the array is still returned. Extra indices are cut to
    // dim, so lookup_end never reads bases or ranges past the array's axes. For example, a 2-D
    // array given 3 indices reports C82 and keeps 2. Too few indices are left as they are.
    if (static_cast<int>(lookup.indices.size()) != array->dim) {
        report(Diag::C82, name.c_str(), statement_line());
        if (static_cast<int>(lookup.indices.size()) > array->dim)
            lookup.indices.resize(static_cast<std::size_t>(array->dim));
    }
    return array;
}

ArrayAxes axes_of(const arraytable &array)
{
    ArrayAxes axes;
    // All three axis slots are copied whatever dim is, so the generator always receives a full
    // description.
    for (int d = 0; d < 3; d++) {
        axes.bases[d] = array.bases[d];
        axes.ranges[d] = array.ranges[d];
    }
    return axes;
}

} // namespace

int word_ref(int token_kind, int name_index)
{
    // The kind goes above bit 16 and name_index+1 goes in the low 16 bits. For example, W_DOTNAME
    // (4) with index 9 gives (4<<16)|10 = 262154. Indices survive the mask only in 0..65534.
    return (token_kind << 16) | ((name_index + 1) & 0xFFFF);
}

int word_kind(int ref)
{
    // word_text undoes the +1 kept in the low half.
    return ref >> 16;
}

std::string word_text(int ref)
{
    int index = (ref & 0xFFFF) - 1;
    // $-item refs are looked up in the $-name table; every other kind is looked up in the name
    // table.
    return word_kind(ref) == W_DOLLARITEM ? dollar_name_text(index) : name_text(index);
}

void expr_start()
{
    scanner_in_expression(true);
    // The whole state is reset, so argflag, the C54-once flag and the channel list do not carry
    // over from the previous expression.
    expression = ExpressionState{};
}

bool use_word(int ref)
{
    return checked_compound(word_text(ref), word_kind(ref));
}

void expr_end()
{
    scanner_in_expression(false);
}

void operand_word(int ref)
{
    std::string name = word_text(ref);
    int kind = word_kind(ref);
    // A list that is the channel is written by channel_is_list itself. Any other name is written
    // only if its check passes. argflag is set in every case, so a later list in the same
    // expression draws C54.
    if (!channel_is_list(name, kind) && checked_compound(name, kind))
        write_resolved(name);
    expression.argflag = true;
}

void operand_dollar_item(int dollar_index)
{
    // The $-index is packed as a W_DOLLARITEM ref, so it takes the same path as any word.
    operand_word(word_ref(W_DOLLARITEM, dollar_index));
}

void operand_group_of(int dollar_index)
{
    std::string name = dollar_name_text(dollar_index);
    // The $-name is checked at the current command level, the level at which a LOOPIF or
    // LOOPEXTRACT bound it.
    if (check_dollarword(name, parse.levels.scope.command_level) && writing_code())
        do_operand(KIND_DOLLAR, name);
    expression.argflag = true;
}

void operand_nwords(int dollar_index)
{
    std::string name = dollar_name_text(dollar_index);
    if (check_dollarword(name, parse.levels.scope.command_level) && writing_code())
        do_nwords(name, -1);
    expression.argflag = true;
}

void operand_join(int a, int b)
{
    std::string first = word_text(a), second = word_text(b);
    // Both halves are always checked, and the second check comes first in the &&, so a bad second
    // half is reported even when the first already failed.
    bool ok = join_operand_ok(first);
    ok = join_operand_ok(second) && ok;
    if (trace >= 1)
        std::fprintf(yyerfp, "join...[%s:%s]\n", first.c_str(), second.c_str());
    if (ok && writing_code())
        do_join(first, second);
    expression.argflag = true;
}

void operand_number(int name_index)
{
    std::string name = name_text(name_index);
    // NUMBER takes only a parameter list name; any other name draws C10 and writes nothing.
    if (!search_paramlist_names(name))
        report(Diag::C10, name.c_str(), statement_line());
    else if (writing_code())
        do_number(name);
    expression.argflag = true;
}

void operand_integer(int value)
{
    if (writing_code())
        do_operand(KIND_INTEGER, "", value);
    expression.argflag = true;
}

void operand_real(int kept_index)
{
    const char *text = kept_text(kept_index);
    // The scanner kept the literal's text; it is parsed with strtod and narrowed to float. For
    // example, "0.1" becomes about 1.000000015e-01, which is the value the trace prints.
    float value = static_cast<float>(std::strtod(text, nullptr));
    if (trace >= 1)
        std::fprintf(yyerfp, "real string: %s; value: %e\n", text, static_cast<double>(value));
    if (writing_code())
        do_operand(KIND_REAL, "", 0, value);
    expression.argflag = true;
}

void operand_random(int kind)
{
    // The kind is passed straight through as the operand kind, with no name.
    if (writing_code())
        do_operand(kind, "");
    expression.argflag = true;
}

namespace {

// The timestamp index keeps the group number in its low byte: the runtime keeps no timestamps
// of groups above it, and an index of one would land on another group's.
constexpr int MAX_TIMESTAMP_GROUP = 255;

// The highest group number a TIMESTAMPOF operand can name: its own, or for a $-name's item
// the highest of the group's numbers.
int highest_group_number(const std::string &name, const Variable &v)
{
    // For a group or numbered item, ival is used as the group number.
    if (v.type != KIND_DOLLAR_ITEM)
        return v.ival;
    std::string groupname;
    std::vector<int> numbers;
    // The text before the first '.' is the $-word, resolved to its group's numbers. If the $-word
    // or its numbers cannot be found, or there are none, 0 is returned, which passes the 255
    // check. Numbers {3, 17, 300} give 300, so D39 is reported.
    if (!inquire_dollarword(name.substr(0, name.find('.')), &groupname) ||
        !inquire_groupnumbers(groupname, &numbers) || numbers.empty())
        return 0;
    return *std::max_element(numbers.begin(), numbers.end());
}

} // namespace

void operand_timestampof(int ref)
{
    std::string name = word_text(ref);
    // argflag is set before any early return, so a rejected TIMESTAMPOF still counts as an
    // operand.
    expression.argflag = true;
    if (!checked_compound(name, word_kind(ref)))
        return;
    // the timestamp is kept per item of a group number: a group.item of several numbers has none
    Variable v;
    inquire_variable(name, &v);
    // Only group, numbered and $-items carry a timestamp; any other word draws D33.
    if (v.type != KIND_GROUP_ITEM && v.type != KIND_NUMBERED_ITEM && v.type != KIND_DOLLAR_ITEM) {
        report(Diag::D33, name.c_str(), statement_line());
        return;
    }
    if (highest_group_number(name, v) > MAX_TIMESTAMP_GROUP) {
        report(Diag::D39, name.c_str(), statement_line());
        return;
    }
    if (writing_code())
        do_timestampof(name);
}

namespace {

// C54: an operator after a list in a channel expression, once per expression.
void list_operator_check(const char *op)
{
    // error_once limits the report to one per expression, however many operators follow the list.
    if (expression.is_param_list_name && !expression.error_once) {
        report(Diag::C54, op, statement_line());
        expression.error_once = true;
    }
}

} // namespace

void binary_operator(const char *op)
{
    list_operator_check(op);
    if (writing_code())
        do_binary_operator(op);
}

void shift_operator(int direction, int n)
{
    // Direction 0 is reported as "<" and any other direction as ">".
    list_operator_check(direction == 0 ? "<" : ">");
    if (writing_code())
        do_shift(direction, n);
}

void unary_minus()
{
    if (writing_code())
        do_unary_minus();
}

void function_open(const char *cname)
{
    if (writing_code()) {
        do_function(cname);
        do_open();
    }
    // An empty cname still writes the function and open calls, but only a named function sets
    // argflag.
    if (*cname)
        expression.argflag = true;
}

void expression_close()
{
    if (writing_code())
        do_close();
}

void expression_comma()
{
    if (writing_code())
        do_comma();
}

void lookup_start(int name_index)
{
    // Starting a lookup drops any indices left from the previous one.
    lookup = PendingLookup{name_text(name_index), {}};
}

void lookup_index(int value, bool is_integer)
{
    ArrayIndex index;
    // An integer index keeps its value and an empty name. A word index keeps its name, and is
    // pushed whether or not its check passes.
    if (is_integer) {
        index.value = value;
    } else {
        index.name = word_text(value);
        checked_compound(index.name, word_kind(value));
    }
    lookup.indices.push_back(index);
}

void lookup_end()
{
    // argflag is set first, so it holds even when the array draws C2 and nothing is written.
    expression.argflag = true;
    const arraytable *array = value_array(lookup.array);
    if (array == nullptr)
        return;
    for (std::size_t d = 0; d < lookup.indices.size(); d++) {
        const ArrayIndex &index = lookup.indices[d];
        int base = array->bases[d], range = array->ranges[d];
        // A constant index must lie in [base, base+range). With base 1 and range 10, the values
        // 1..10 pass and 0 or 11 draws C81. A named index is instead given a runtime range check
        // of 1..10.
        if (index.name.empty() && (index.value < base || index.value >= base + range))
            report(Diag::C81, lookup.array.c_str(), statement_line());
        else if (!index.name.empty() && writing_code())
            do_rangecheck_add(index.name, base, base + range - 1);
    }
    // The trace prints each index's name, so constant indices show as empty.
    if (trace >= 2) {
        std::fprintf(yyerfp, "do_lookup: namelist[%d]=%s, names=", 0, lookup.array.c_str());
        for (const auto &index : lookup.indices)
            std::fprintf(yyerfp, ",%s", index.name.c_str());
        std::fprintf(yyerfp, "; types=%d,%d,%d.\n", 0, 0, 0);
    }
    // The lookup is written even after C81 or C82; only a failed array check stops it.
    if (writing_code())
        do_lookup(lookup.array, lookup.indices, axes_of(*array));
}

bool lookup_target_end()
{
    const arraytable *array = value_array(lookup.array);
    // Unlike lookup_end, an assignment target needs exactly dim indices; false tells the caller
    // the target failed. argflag is not touched here.
    if (array == nullptr || static_cast<int>(lookup.indices.size()) != array->dim)
        return false;
    if (writing_code())
        do_expr_lookup(lookup.array, lookup.indices, axes_of(*array));
    return true;
}
