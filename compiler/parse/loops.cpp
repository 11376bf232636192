// LOOPIF statements: the lists looped over, the test written as a loop with the new lists it
// builds, the body with or without LOOPFAIL, and the end.
#include "parse/parse_context.h"

#include <cstdio>
#include <string>

#include "actions/emit.h"
#include "actions/expressions.h"
#include "actions/list_tests.h"
#include "diagnostics.h"
#include "semantics/sortwords.h"

namespace {

// The kind of a list by the type code the tables give it, -1 for a group list with its item.
ListKind list_kind(int code)
{
    // An unknown code falls to Words; -1 marks a group list used with its item.
    switch (code) {
    case LIST_FROM_LIST: return ListKind::FromList;
    case LIST_ITEMS: return ListKind::Items;
    case LIST_GROUP: return ListKind::Group;
    case -1: return ListKind::GroupItem;
    default: return ListKind::Words;
    }
}

LoopLevel *innermost_loopif()
{
    // Null when no LOOPIF is open.
    return parse.levels.loopifs.empty() ? nullptr : &parse.levels.loopifs.back();
}

void open_frame()
{
    LoopLevel *level = innermost_loopif();
    // The frame opens at most once per LOOPIF, so later calls from the operands and the test start
    // reuse it. loopif_generate closes it and loopif_end ends its block.
    if (level == nullptr || !writing_code() || level->frame)
        return;
    do_expr_valid_start();
    level->frame = true;
}

// A test of the values of a group list needs the item that holds them.
void check_group_item()
{
    const LoopTest &loop = parse.loop;
    // C52 is reported when the first operand is a group list named without an item.
    if (loop.first_is_list && !loop.first_has_item && loop.first.code == LIST_GROUP)
        report(Diag::C52, loop.first.list.c_str(), statement_line());
}

// A list named by the first or second operand: checked with its item when dotted.
bool check_loop_list(const std::string &name, bool dotted, ListUse *use)
{
    // A dotted name is checked with its item; a plain name takes the simple list check.
    return dotted ? check_paramlist_name(name, use, statement_line())
                  : check_simple_paramlist_name(name, use, statement_line());
}

// The test of a LOOPIF over a member of an array list of gate maps: not generated yet, nor the
// statements inside.
void suppress_loopif(LoopLevel &level)
{
    // The open frame is closed so the written braces still balance. placeholders counts suppressed
    // loops, and loopif_end takes each one back.
    if (level.frame)
        do_expr_valid_end();
    std::fprintf(code_file, "/* +++ LOOPIF over a member of an array list of maps: not generated yet */\n");
    level.suppressed = true;
    parse.levels.placeholders++;
}

void write_loopif(int kind, int value)
{
    const LoopTest &loop = parse.loop;
    const IfTest &test = parse.test;
    ListAxis first = axis_of(loop.first, loop.first_dname);
    switch (kind) {
    case LT_VALID:
    case LT_INVALID:
        // Validity tests run over the groups, so a group-item list is treated as its group.
        if (first.kind == ListKind::GroupItem) {   // the item is ignored: the loop runs over the groups
            first.kind = ListKind::Group;
            first.item.clear();
        }
        kind == LT_VALID ? do_loopif_valid(first, loop.newx) : do_loopif_invalid(first, loop.newx);
        break;
    case LT_COMPARE: do_loopif_compare(first, test.b, comparison_of_code(value), loop.newx); break;
    case LT_PASSES: do_loopif_passes(first, "_EXPR3", "_EXPR4", loop.newx); break;
    case LT_FAILS: do_loopif_fails(first, "_EXPR3", "_EXPR4", loop.newx); break;
    case LT_PASSES_ARRAY: do_loopif_passes_array(first, test.gate.name, "_EXPR4", loop.newx); break;
    case LT_FAILS_ARRAY: do_loopif_fails_array(first, test.gate.name, "_EXPR4", loop.newx); break;
    // LT_MASK tests a constant mask with an empty gate; LT_MASK_MAP tests the parsed gate with
    // mask 0.
    case LT_MASK: do_loopif_maskedby(first, GateRef{}, value, loop.newx); break;
    case LT_MASK_MAP: do_loopif_maskedby(first, test.gate, 0, loop.newx); break;
    case LT_GATED_1D: do_loopif_gatedby_1d(first, test.gate, loop.newx); break;
    // Any other kind is the 2-D gated test. Its first value is always _EXPR1, and is_list decides
    // whether the list or the expression is used.
    default: {
        LoopOperand x;
        x.is_list = loop.first_is_list;
        x.list = first;
        x.value = IfOperand{"_EXPR1", OperandKind::Expression};
        do_loopif_gatedby_2d(x, loop.second, test.gate, loop.newx, loop.newy);
    }
    }
}

} // namespace

ListAxis axis_of(const ListUse &use, const std::string &dname)
{
    ListAxis axis;
    axis.name = use.list;
    axis.kind = list_kind(use.code);
    int code;
    // Only the group is taken from the table; the kind comes from use.code and the returned code
    // is not used.
    inquire_list(use.list, &axis.group, &code);
    axis.item = use.item;
    axis.dname = dname;
    return axis;
}

void loopif_start()
{
    parse.levels.ifflag = true;
    // The loop's $-names are bound one command level deeper, and loopif_end clears them at that
    // level.
    parse.levels.nextlevel = parse.levels.scope.command_level + 1;
    raise_if_level();
    if (trace >= 1)
        std::fprintf(yyerfp, "iflevel=%d\n", parse.levels.scope.if_level);
    parse.loop = LoopTest{};
    // Each LOOPIF pushes one LoopLevel, which loopif_end pops, so nested loops follow the stack.
    parse.levels.loopifs.push_back(LoopLevel{});
}

void loopif_list(int dollar_index, int ref)
{
    LoopTest &loop = parse.loop;
    std::string name = word_text(ref);
    bool dotted = word_kind(ref) == W_DOTNAME || word_kind(ref) == W_INCDOTNAME;
    loop.first_has_item = dotted;
    // A plain name that is no list draws C72 and leaves first_is_list false, so a later new X list
    // draws C12.
    if (!dotted && !is_list_name(name)) {
        report(Diag::C72, name.c_str(), statement_line());
        return;
    }
    bool ok = check_loop_list(name, dotted, &loop.first);
    loop.first_is_list = true;
    if (IfLevelLists *lists = if_lists())
        lists->looplistx = loop.first.list;
    if (dollar_index < 0 || !ok)
        return;
    ListKind kind = list_kind(loop.first.code);
    // A $-name binds only to a group or group-item list; other lists draw C67 and no $-name is
    // defined.
    if (kind != ListKind::Group && kind != ListKind::GroupItem) {   // a $-name is bound to a group
        report(Diag::C67, dollar_name_text(dollar_index), statement_line());
        return;
    }
    loop.first_dname = dollar_name_text(dollar_index);
    define_dollarword(loop.first_dname, loop.first.list, parse.levels.nextlevel);
}

void loopif_second(int dollar_index, int ref)
{
    LoopTest &loop = parse.loop;
    std::string name = word_text(ref);
    // Only W_DOTNAME counts as dotted here, unlike loopif_list, which also counts W_INCDOTNAME.
    bool dotted = word_kind(ref) == W_DOTNAME;
    if (dotted || is_list_name(name)) {
        ListUse use;
        bool ok = check_loop_list(name, dotted, &use);
        loop.second_is_list = true;
        loop.second_list = use.list;
        if (IfLevelLists *lists = if_lists())
            lists->looplisty = use.list;
        std::string dname;
        // The $-name is bound only when the list check passed.
        if (ok && dollar_index >= 0) {
            dname = dollar_name_text(dollar_index);
            define_dollarword(dname, use.list, parse.levels.nextlevel);
        }
        loop.second.is_list = true;
        loop.second.list = axis_of(use, dname);
        return;
    }
    // With an expression first, the second operand is the only list the test can loop over.
    if (loop.first_is_expression) {
        report(Diag::C72, name.c_str(), statement_line());
        return;
    }
    if (!loop.first_is_list) {
        report(Diag::C11, name.c_str(), statement_line());
        return;
    }
    // A plain name as the second operand must follow a list; it is declared as a sortword and
    // compared as a value.
    declare_sortword(name, 0);
    loop.second.value = IfOperand{name, OperandKind::Sortword};
}

void loopif_expr_first()
{
    parse.loop.first_is_list = false;
    parse.loop.first_is_expression = true;
    // The frame opens before _EXPR1 is written, so the expression's validity is gathered in the
    // loop's frame.
    open_frame();
    if (writing_code())
        do_internal_expr("_EXPR1");
}

void loopif_second_expr()
{
    check_group_item();
    parse.loop.second.value = IfOperand{"_EXPR1", OperandKind::Expression};
    open_frame();
    if (writing_code())
        do_internal_expr("_EXPR1");
}

void loopif_test_start()
{
    check_group_item();
    open_frame();
}

void loopif_test_end(int kind, int value)
{
    check_group_item();
    loopif_generate(kind, value);
}

void loopif_masked_by_map(int name_index)
{
    check_group_item();
    if_gate_map(name_index, 0);
    loopif_generate(LT_MASK_MAP, 0);
}

// A sortword as the second value of a 2-D test is read only where it is valid.
void loopif_words_gated()
{
    check_group_item();
    // A list as the second operand needs no frame; only a sortword value must be read where it is
    // valid.
    if (!parse.loop.second.is_list)
        open_frame();
    loopif_generate(LT_GATED_2D, 0);
}

void loopif_valid(int valid)
{
    // Validity tests drop the item, so naming one draws C85, but the test is still generated.
    if (parse.loop.first_has_item)
        report(Diag::C85, parse.loop.first.list.c_str(), statement_line());
    loopif_generate(valid ? LT_VALID : LT_INVALID, 0);
}

void loopif_newlist(int x_or_y, int name_index)
{
    LoopTest &loop = parse.loop;
    std::string name = name_text(name_index);
    // A new X list needs a first list and a new Y list needs a second list; otherwise C12 or C13
    // is reported and nothing is kept.
    if (x_or_y == 1 && !loop.first_is_list) {
        report(Diag::C12, name.c_str(), statement_line());
        return;
    }
    if (x_or_y == 2 && !loop.second_is_list) {
        report(Diag::C13, name.c_str(), statement_line());
        return;
    }
    // The new list's name is kept even when check_newlist reports a problem.
    check_newlist(name, x_or_y == 1 ? loop.first.list : loop.second_list, statement_line());
    (x_or_y == 1 ? loop.newx : loop.newy) = name;
}

void loopif_generate(int kind, int value)
{
    LoopLevel *level = innermost_loopif();
    if (level == nullptr || !writing_code())
        return;
    // A gated or later test kind over a member of an array list of gates is replaced by the
    // placeholder comment and writes no loop.
    if (kind >= LT_GATED_1D && parse.test.gate.member) {
        suppress_loopif(*level);
        return;
    }
    write_loopif(kind, value);
    // The frame closes once the loop header is written. generated lets loopif_body_end and
    // loopif_fail_end write the loop's closing.
    if (level->frame)
        do_expr_valid_end();
    level->generated = true;
}

void loopif_body_end(int with_fail)
{
    LoopLevel *level = innermost_loopif();
    // Nothing is closed for a loop that was never written, such as a suppressed one or one seen
    // while no code was being written.
    if (level == nullptr || !level->generated || !writing_code())
        return;
    with_fail ? do_loopfail() : do_loopif_end();
}

void loopif_fail_end()
{
    LoopLevel *level = innermost_loopif();
    if (level != nullptr && level->generated && writing_code())
        do_loopfail_end();
}

void loopif_end()
{
    // The $-names bound at nextlevel are cleared before the level is popped.
    reset_dollarwords(parse.levels.scope.command_level + 1);
    if (LoopLevel *level = innermost_loopif()) {
        if (level->suppressed)
            parse.levels.placeholders--;
        if (level->frame && writing_code())
            do_expr_valid_endblock();
        parse.levels.loopifs.pop_back();
    }
    // if_level is lowered even when no LoopLevel was open, which balances raise_if_level in
    // loopif_start.
    parse.levels.scope.if_level--;
}
