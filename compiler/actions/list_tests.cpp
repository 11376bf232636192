// The C text of LOOPIF tests. Each test raises the list nesting, writes its comment and the
// lines that must come before the loop, opens the loop and then its test line, whose brace
// end_list_loop closes with the loop's own.
#include "actions/list_tests.h"

#include <algorithm>
#include <vector>

#include "actions/emit.h"
#include "actions/expressions.h"
#include "actions/gate_search.h"
#include "semantics/data.h"

namespace {

// The list's field that a test reads: "data", or the item of a group list.
std::string field(const ListAxis &list)
{
    return list.kind == ListKind::GroupItem ? list.item : "data";
}

// The list as the comments name it: "L (word-list)", "L (itemptr-list)", "L.I (group-list)".
std::string described(const ListAxis &list)
{
    if (list.kind == ListKind::GroupItem)
        return list.name + "." + list.item + " (group-list)";
    if (list.kind == ListKind::Group)
        return list.name + " (group-list)";
    return list.name + (list.kind == ListKind::Items ? " (itemptr-list)" : " (word-list)");
}

std::string kind_word(const ListAxis &list)
{
    return list.is_group_list() ? "(group-list)" : list.kind == ListKind::Items ? "(itemptr-list)" : "(word-list)";
}

std::string shown(const ListAxis &list)
{
    return list.kind == ListKind::GroupItem ? list.name + "." + list.item : list.name;
}

// Each LOOPIF opens a new level, which keeps its loop counters (iloop, nlist, nloops) apart from
// any enclosing loop's; maxnesting keeps the deepest level reached.
void raise_nesting()
{
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
}

// Records how many braces beyond the loop's own two end_list_loop must close at this level; a
// level outside 0 to MAX_LOOP_NESTING is not recorded.
void set_braces(int braces)
{
    if (nesting >= 0 && nesting <= MAX_LOOP_NESTING)
        loop_open_brackets[nesting] = braces;
}

// Writes the temporary with the current expr_defines_count as suffix, so with the count at 3 a
// temporary T gives "T_3;"; each test raises the count after its lines, so the next test's
// temporaries get a new suffix.
void expression_line(const std::string &temporary)
{
    code_line("%s_%u;", temporary.c_str(), expr_defines_count);
}

// The loop and its test line "if(condition) {". The test's expressions are evaluated in the
// loop, before the test: the statements of the body may use the same temporaries.
void loop_with_test(const ListAxis &list, const std::string &newlistx, const std::string &condition,
                    const std::vector<std::string> &expressions = {})
{
    // start_list_loop opens two braces, the loop and its element test, and the test line opens a
    // third, so one extra brace is recorded.
    start_list_loop(list, 1, newlistx);
    for (const auto &temporary : expressions)
        expression_line(temporary);
    code_open("if(%s) {", condition.c_str());
    set_braces(1);
}

// There is no test line, so no extra brace; invalid makes start_list_loop keep only the null
// elements.
void valid_loop(const ListAxis &list, const std::string &newlistx, bool invalid)
{
    raise_nesting();
    emit(code_file, "/* +++ LOOPIF %s %s */\n", described(list).c_str(), invalid ? "INVALID" : "VALID");
    start_list_loop(list, 1, newlistx, invalid);
    set_braces(0);
}

void limits(const ListAxis &list, const std::string &lo, const std::string &hi, const std::string &newlistx,
            bool passes)
{
    raise_nesting();
    emit(code_file, "/* +++ LOOPIF %s %s [%s,%s] */\n", described(list).c_str(), passes ? "PASSES" : "FAILS",
         lo.c_str(), hi.c_str());
    std::string v = loop_name(list.name, 1) + "->" + field(list);
    // Both bounds are inclusive for PASSES, and FAILS is the exact complement: with list a at
    // level 2, PASSES gives "(a_d1l2_->data >= lo) && (a_d1l2_->data <= hi)".
    loop_with_test(list, newlistx, passes ? "(" + v + " >= " + lo + ") && (" + v + " <= " + hi + ")"
                                          : "(" + v + " < " + lo + ") || (" + v + " > " + hi + ")",
                   {lo, hi});
    expr_defines_count++;
}

void gate_array(const ListAxis &list, const std::string &gate, const std::string &index,
                const std::string &newlistx, bool passes)
{
    raise_nesting();
    emit(code_file, "/* +++ LOOPIF %s %s %s(%s) */\n", described(list).c_str(), passes ? "PASSES" : "FAILS",
         gate.c_str(), index.c_str());
    // The index temporary is evaluated in the loop before the test reads the gate entry it
    // chooses.
    start_list_loop(list, 1, newlistx);
    expression_line(index);
    std::string v = loop_name(list.name, 1) + "->" + field(list);
    const char *s = v.c_str(), *g = gate.c_str(), *i = index.c_str();
    if (passes) {
        // The gate is dereferenced as a pointer to an array of entries with lo and hi fields; the
        // condition spans two lines, and only the second opens the brace.
        code_line("if((%s >= (*%s)[%s].lo) &&", s, g, i);
        code_open("   (%s <= (*%s)[%s].hi)) {", s, g, i);
    } else {
        code_line("if((%s < (*%s)[%s].lo) ||", s, g, i);
        code_open("   (%s > (*%s)[%s].hi)) {", s, g, i);
    }
    set_braces(1);
    expr_defines_count++;
}

// A list operand gives its element's value for that dimension, a sortword its decoded text, and
// anything else its text unchanged.
std::string operand_text(const LoopOperand &o, int dimension)
{
    if (o.is_list)
        return list_value(o.list, dimension);
    return o.value.kind == OperandKind::Sortword ? sortword_decode(o.value.text) : o.value.text;
}

std::string operand_name(const LoopOperand &o)
{
    return o.is_list ? o.list.name : o.value.text;
}

} // namespace

void do_loopif_valid(const ListAxis &list, const std::string &newlistx)
{
    valid_loop(list, newlistx, false);
}

void do_loopif_invalid(const ListAxis &list, const std::string &newlistx)
{
    valid_loop(list, newlistx, true);
}

void do_loopif_compare(const ListAxis &list, const IfOperand &second, Comparison comparison,
                       const std::string &newlistx)
{
    const char *op = c_operator(comparison);
    raise_nesting();
    emit(code_file, "/* +++ LOOPIF %s %s %s ... */\n", described(list).c_str(), op, second.text.c_str());
    // Only an expression operand is evaluated in the loop and uses up a suffix; a constant 5 with
    // ">" on list e at level 1 gives "if(e_d1l1_->data > 5) {".
    std::string value = second.kind == OperandKind::Sortword ? sortword_decode(second.text) : second.text;
    bool expression = second.kind == OperandKind::Expression;
    std::vector<std::string> expressions;
    if (expression)
        expressions.push_back(second.text);
    loop_with_test(list, newlistx, loop_name(list.name, 1) + "->" + field(list) + " " + op + " " + value,
                   expressions);
    if (expression)
        expr_defines_count++;
}

void do_loopif_passes(const ListAxis &list, const std::string &lo, const std::string &hi, const std::string &newlistx)
{
    limits(list, lo, hi, newlistx, true);
}

void do_loopif_fails(const ListAxis &list, const std::string &lo, const std::string &hi, const std::string &newlistx)
{
    limits(list, lo, hi, newlistx, false);
}

void do_loopif_passes_array(const ListAxis &list, const std::string &gate, const std::string &index,
                            const std::string &newlistx)
{
    gate_array(list, gate, index, newlistx, true);
}

void do_loopif_fails_array(const ListAxis &list, const std::string &gate, const std::string &index,
                           const std::string &newlistx)
{
    gate_array(list, gate, index, newlistx, false);
}

void do_loopif_maskedby(const ListAxis &list, const GateRef &map, int mask, const std::string &newlistx)
{
    raise_nesting();
    std::string kind = kind_word(list), name = shown(list);
    // The spacing only shapes the comment line.
    const char *space = list.kind == ListKind::Items ? "" : " ";
    const char *m = map.name.c_str();
    if (map.name.empty())
        emit(code_file, "/* +++ LOOPIF %s%s%s MASKEDBY 0x%04x */\n", kind.c_str(), space, name.c_str(),
             static_cast<unsigned>(mask));
    else
        emit(code_file, "/* +++ LOOPIF %s %s MASKEDBY %s%s*/\n", kind.c_str(), name.c_str(), m,
             list.is_word_list() ? "   " : "  ");
    std::string v = loop_name(list.name, 1) + "->" + field(list);
    if (map.name.empty()) {
        // With no map the element passes when every bit of the mask is set in it: mask 0x0006
        // passes data 0x0007 and fails data 0x0004.
        char condition[256];
        std::snprintf(condition, sizeof condition, "(%s & 0x%04x) == 0x%04x", v.c_str(), static_cast<unsigned>(mask),
                      static_cast<unsigned>(mask));
        loop_with_test(list, newlistx, condition);
        return;
    }
    start_list_loop(list, 1, newlistx);
    code_line("GATE=GATE_ptr;");
    // The scan stores in GATE->data the first map entry, from 1 to ranges[0], whose bits are all
    // set in the element, else 0; with no gate data the bound is 0 and the body never runs.
    code_open("for(i=1,GATE->data=0; i <= %d; i++) {", map.map ? map.map->ranges[0] : 0);
    code_line("if((%s & %s[i]) == %s[i]) {GATE->data=i; break;}", v.c_str(), m, m);
    code_close();
    code_open("if(GATE->data) {");
    set_braces(1);
}

void do_loopif_gatedby_1d(const ListAxis &list, const GateRef &map, const std::string &newlistx)
{
    raise_nesting();
    emit(code_file, "/* +++ LOOPIF %s %s GATEDBY %s  1d%s*/\n", kind_word(list).c_str(), shown(list).c_str(),
         map.name.c_str(), list.is_word_list() ? "   " : " ");
    const gatestruct *gate = map.map;
    // The gate covers values b to b+range-1: base 10 and range 5 accept 10 to 14 and look up
    // map[v-10]; with no gate, e is -1 below b, so nothing passes.
    int b = gate ? gate->bases[0] : 0, e = gate ? b + gate->ranges[0] - 1 : -1;
    std::string v = loop_name(list.name, 1) + "->" + field(list);
    start_list_loop(list, 1, newlistx);
    code_line("GATE=GATE_ptr;");
    code_line("if((%s >= %d) && (%s <= %d))", v.c_str(), b, v.c_str(), e);
    code_line(" GATE->data =%s[(int)%s -%d];", map.name.c_str(), v.c_str(), b);
    code_line("else GATE->data =0;");
    code_open("if(GATE->data) {");
    set_braces(1);
}

void do_loopif_gatedby_2d(const LoopOperand &x, const LoopOperand &y, const GateRef &map,
                          const std::string &newlistx, const std::string &newlisty)
{
    const gatestruct *gate = map.map;
    bool ellipses = gate && gate->type == GATE_ELLIPSE2D;
    emit(code_file, ellipses ? "/* +++ LOOPIF %s,%s GATEDBY %s (2dsp) */\n" : "/* +++ LOOPIF %s,%s GATEDBY %s (2d) */\n",
         operand_name(x).c_str(), operand_name(y).c_str(), map.name.c_str());
    // The y list loop uses dimension 2, so at least two loop dimensions must be declared.
    maxloopnesting = std::max(maxloopnesting, 2);
    raise_nesting();
    if (x.is_list)
        start_list_loop(x.list, 1, newlistx);
    if (y.is_list)
        start_list_loop(y.list, 2, newlisty);
    // The test reads these temporaries, so they are evaluated after the loops open and before the
    // gate lookup.
    for (const LoopOperand *o : {&x, &y})   // in the loop: the body may use the temporary too
        if (!o->is_list && o->value.kind == OperandKind::Expression)
            expression_line(o->value.text);
    // Two lists leave the y loop's two braces plus the GATE test for end_list_loop to close beyond
    // the x loop's own; one list leaves only the test.
    set_braces(x.is_list && y.is_list ? 3 : 1);
    std::string vx = operand_text(x, 1), vy = operand_text(y, 2);
    const char *xs = vx.c_str(), *ys = vy.c_str();
    code_line("GATE=GATE_ptr;");
    if (ellipses) {
        write_ellipse_search(vx, vy, *gate);
    } else {
        int xb = gate ? gate->bases[0] : 0, xe = gate ? xb + gate->ranges[0] - 1 : -1;
        int yb = gate ? gate->bases[1] : 0, ye = gate ? yb + gate->ranges[1] - 1 : -1;
        code_line("if((%s >= %d) && (%s <= %d) &&", xs, xb, xs, xe);
        code_line("   (%s >= %d) && (%s <= %d))", ys, yb, ys, ye);
        // The map is read with y varying fastest: with both bases 0 and a y range of 8, the point
        // (2,3) reads entry 8*2+3 = 19.
        code_line("     GATE->data =%s[(int)%d*(%s -%d) + %s -%d];", map.name.c_str(), ye - yb + 1, xs, xb, ys, yb);
        code_line("else GATE->data=0;");
    }
    code_open("if(GATE->data) {");
    // The count rises even when no operand was an expression.
    expr_defines_count++;
}

void do_loopif_end()
{
    emit(code_file, "/* +++ LOOPIF_END   */\n");
    end_list_loop();
    nesting--;
}

void do_loopfail()
{
    emit(code_file, "/* +++ LOOPFAIL  */\n");
    // The loop closes but the level stays raised, so the test reads the nloops counter that
    // end_list_loop raised for each element that passed; the block runs only when none did.
    end_list_loop();
    code_open("if(nloops_%u==0) {", nesting);
}

void do_loopfail_end()
{
    emit(code_file, "/* +++ LOOPFAIL_END  */\n");
    // The level LOOPFAIL kept is released here, then the brace of its "if(nloops...==0)" block is
    // closed.
    nesting--;
    code_close();
}
