// IF statements: the operands and the gate are read, the test is written inside the validity
// frame of its words, and ELSE and the end close it.
#include "parse/parse_context.h"

#include <string>

#include "actions/conditions.h"
#include "actions/expressions.h"
#include "diagnostics.h"
#include "semantics/data.h"
#include "semantics/limits.h"
#include "semantics/sortwords.h"

namespace {

// Only the first operand opens the validity frame. It opens only when an IF is open and code is
// being written.
void open_if_frame()
{
    if (parse.levels.if_frames.empty() || !writing_code())
        return;
    do_expr_valid_start();
    // Marking the innermost IF tells the test routines, if_else and if_end that the frame was
    // opened and its end must be written.
    parse.levels.if_frames.back() = true;
}

// True when the test of the innermost IF is written: its frame is open and code is written.
bool if_test_written()
{
    // Writing is checked again because code may have stopped being written after the frame was
    // opened.
    return !parse.levels.if_frames.empty() && parse.levels.if_frames.back() && writing_code();
}

} // namespace

void raise_if_level()
{
    int &level = parse.levels.scope.if_level;
    // C69 is reported when level+1 passes MAX_IF_LEVELS-1. The level is raised even then, so the
    // decrement in if_end stays balanced.
    check_limit(level + 1, MAX_IF_LEVELS - 1, Diag::C69, "", statement_line());
    level++;
    // Levels past the table get no fresh lists, and if_lists returns nullptr for them.
    if (level < MAX_IF_LEVELS)
        parse.levels.scope.if_lists[level] = IfLevelLists{};
}

IfLevelLists *if_lists()
{
    int level = parse.levels.scope.if_level;
    // Returns null for -1 before any IF, or for a level at or beyond MAX_IF_LEVELS.
    return level >= 0 && level < MAX_IF_LEVELS ? &parse.levels.scope.if_lists[level] : nullptr;
}

void if_start()
{
    parse.levels.ifflag = true;
    raise_if_level();
    parse.test = IfTest{};
    // One frame entry is pushed for every IF, written or not, so that the pop in if_end always
    // matches.
    parse.levels.if_frames.push_back(false);
}

void if_first_word(int ref)
{
    use_word(ref);
    parse.test.a = IfOperand{word_text(ref), OperandKind::Sortword};
    open_if_frame();
}

void if_first_expr_start()
{
    parse.test.a = IfOperand{"_EXPR1", OperandKind::Expression};
    open_if_frame();
    // The expression's value is written under the internal name _EXPR1, and the test later refers
    // to it by that name.
    if (writing_code())
        do_internal_expr("_EXPR1");
}

void if_second_word(int ref)
{
    use_word(ref);
    parse.test.b = IfOperand{word_text(ref), OperandKind::Sortword};
}

void if_second_expr_start()
{
    parse.test.b = IfOperand{"_EXPR2", OperandKind::Expression};
    if (writing_code())
        do_internal_expr("_EXPR2");
}

void if_second_integer(int value)
{
    parse.test.b = IfOperand{std::to_string(value), OperandKind::Integer};
}

void if_second_real(int kept_index)
{
    parse.test.b = IfOperand{kept_text(kept_index), OperandKind::Real};
}

void if_limit_start()
{
    // The low limit goes to _EXPR3. if_high_limit_start ends it before it opens _EXPR4 for the
    // high limit.
    if (writing_code())
        do_internal_expr("_EXPR3");
}

void if_high_limit_start()
{
    if (!writing_code())
        return;
    do_internal_expr_end();
    do_internal_expr("_EXPR4");
}

void if_expr_end()
{
    // Closes whichever internal expression is open.
    if (writing_code())
        do_internal_expr_end();
}

void if_gate_map(int name_index, int usage_type)
{
    GateRef &gate = parse.test.gate;
    gate = GateRef{};
    gate.name = name_text(name_index);
    check_gates(gate.name, usage_type, 1);
    gate.map = inquire_gatemap(gate.name);
}

void if_gate_arraylist(int name_index, int usage_type)
{
    // An array-list gate follows an expression, so the open expression is ended first.
    if_expr_end();
    GateRef &gate = parse.test.gate;
    gate = GateRef{};
    gate.name = name_text(name_index);
    gate.member = true;
    check_gates_arraylist(gate.name, usage_type, 1);
    gate.list = inquire_arraylist(gate.name);
}

void if_index_gate(int name_index)
{
    parse.test.gate = GateRef{};
    parse.test.gate.name = name_text(name_index);
    // An index gate keeps only its name, with no map or list.
    check_indexgate_name(parse.test.gate.name);
}

void if_valid(int valid)
{
    // Each test routine stops here when the test is not written, so no frame end is written
    // either.
    if (!if_test_written())
        return;
    valid ? do_if_valid(parse.test.a.text) : do_if_invalid(parse.test.a.text);
    do_expr_valid_end();
}

void if_compare(int comparison)
{
    if (!if_test_written())
        return;
    do_if_compare(parse.test.a, parse.test.b, comparison_of_code(comparison));
    do_expr_valid_end();
}

void if_masked(int mask)
{
    if (!if_test_written())
        return;
    // A mask number has no gate, so an empty GateRef is passed.
    do_if_maskedby(parse.test.a, GateRef{}, mask);
    do_expr_valid_end();
}

void if_masked_by_map(int name_index)
{
    // The gate is read and checked even when no code is written, so its checks still report.
    if_gate_map(name_index, 0);
    if (!if_test_written())
        return;
    do_if_maskedby(parse.test.a, parse.test.gate, 0);
    do_expr_valid_end();
}

void if_limits(int passes)
{
    const IfOperand &a = parse.test.a;
    if (!if_test_written())
        return;
    // The limits are the ones written into _EXPR3 and _EXPR4 by if_limit_start and
    // if_high_limit_start.
    passes ? do_if_passes(a, "_EXPR3", "_EXPR4") : do_if_fails(a, "_EXPR3", "_EXPR4");
    do_expr_valid_end();
}

void if_gate_array(int passes)
{
    const IfTest &t = parse.test;
    if (!if_test_written())
        return;
    passes ? do_if_passes_array(t.a, t.gate.name, "_EXPR4") : do_if_fails_array(t.a, t.gate.name, "_EXPR4");
    do_expr_valid_end();
}

void if_gated(int dimensions)
{
    const IfTest &t = parse.test;
    if (!if_test_written())
        return;
    // One dimension tests a alone; two dimensions test a and b as the coordinates.
    dimensions == 1 ? do_if_gatedby_1d(t.a, t.gate) : do_if_gatedby_2d(t.a, t.b, t.gate);
    do_expr_valid_end();
}

void if_else()
{
    if (if_test_written())
        do_else();
}

void if_end()
{
    std::vector<bool> &frames = parse.levels.if_frames;
    if (if_test_written()) {
        // The IF block is closed first, then the validity frame around it.
        do_if_end();
        do_expr_valid_endblock();
    }
    if (!frames.empty())
        frames.pop_back();
    // Lowered on every end, written or not, to match raise_if_level.
    parse.levels.scope.if_level--;
}
