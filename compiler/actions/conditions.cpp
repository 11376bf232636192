// The C text of IF tests. Each test writes its comment and the lines that prepare its
// condition, then "if(condition) {", whose braces do_if_end closes.
#include "actions/conditions.h"

#include <algorithm>

#include "actions/emit.h"
#include "actions/expressions.h"
#include "actions/gate_search.h"
#include "semantics/data.h"

namespace {

// The operand's text in the test; an expression's line is written first.
std::string value_of(const IfOperand &a)
{
    // A sortword becomes its C text through sortword_decode. An expression's temporary is returned
    // by name after its line "NAME_k;" is written, with k the current expr_defines_count, so the
    // test that calls this must advance the counter afterwards. Integers and reals come back as
    // written.
    if (a.kind == OperandKind::Sortword)
        return sortword_decode(a.text);
    if (a.kind == OperandKind::Expression)
        code_line("%s_%u;", a.text.c_str(), expr_defines_count);
    return a.text;
}

// The test line "if(text) {"; do_if_end closes `braces` blocks.
void condition(const std::string &text, int braces = 1)
{
    // nesting counts the open IFs. The brace count is stored at this depth so that do_if_end
    // closes the same number. Past MAX_LOOP_NESTING nothing is stored, and do_if_end then closes
    // one brace.
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
    code_open("if(%s) {", text.c_str());
    if (nesting <= MAX_LOOP_NESTING)
        loop_open_brackets[nesting] = braces;
}

// The line "NAME_k;" for a temporary, using the current counter and leaving it unchanged. Every
// temporary of one test therefore shares the same suffix k.
void expression_line(const char *temporary)
{
    code_line("%s_%u;", temporary, expr_defines_count);
}

// The text of an operand that is not an expression's temporary.
std::string plain_text(const IfOperand &a)
{
    // Unlike value_of, this writes no line, so the caller can write the comment first and the
    // expression lines after it.
    return a.kind == OperandKind::Sortword ? sortword_decode(a.text) : a.text;
}

bool is_expression(const IfOperand &a)
{
    return a.kind == OperandKind::Expression;
}

// The index line and the range brace of an array-list member.
void open_member_range(const GateRef &gate)
{
    // The index temporary _EXPR3 must lie in 0..nmembers-1 before LIST[_EXPR3] is read. With no
    // list entry the bound is 0, so the block never runs. This brace is the second one that
    // do_if_end closes for a member test.
    const arraylisttable *members = gate.list;
    code_line("_EXPR3_%u;", expr_defines_count);
    code_open("if (_EXPR3>=0 && _EXPR3<%d) {", members ? members->nmembers : 0);
}

// PASSES tests an inclusive range and FAILS tests its complement. With lo and hi taken as
// temporaries, value X, lo L and hi H give "((X >= L) && (X <= H))" or "((X < L) || (X > H))".
void limits(const IfOperand &a, const std::string &lo, const std::string &hi, bool passes)
{
    std::string v = value_of(a);
    emit(code_file, "/* +++ IF %s %s %s %s */\n", v.c_str(), passes ? "PASSES" : "FAILS", lo.c_str(), hi.c_str());
    expression_line(lo.c_str());
    expression_line(hi.c_str());
    const char *s = v.c_str(), *l = lo.c_str(), *h = hi.c_str();
    char text[512];
    // The value's text appears twice in the format, once for each bound.
    std::snprintf(text, sizeof text, passes ? "((%s >= %s) && (%s <= %s))" : "((%s < %s) || (%s > %s))", s, l, s, h);
    condition(text);
    expr_defines_count++;
}

// The window is the index-th lo/hi pair of the gate array, which is reached through the pointer
// that write_array declares. Only the index gets a temporary line, and the gate name stays as
// written.
void gate_array(const IfOperand &a, const std::string &gate, const std::string &index, bool passes)
{
    std::string v = value_of(a);
    emit(code_file, "/* +++ IF %s %s %s[%s] */\n", v.c_str(), passes ? "PASSES" : "FAILS", gate.c_str(),
         index.c_str());
    expression_line(index.c_str());
    const char *s = v.c_str(), *g = gate.c_str(), *i = index.c_str();
    char text[512];
    std::snprintf(text, sizeof text,
                  passes ? "((%s >= (*%s)[%s].lo) && (%s <= (*%s)[%s].hi))" : "((%s < (*%s)[%s].lo) || (%s > (*%s)[%s].hi))",
                  s, g, i, s, g, i);
    condition(text);
    expr_defines_count++;
}

} // namespace

// The test is the decoded text itself taken as a truth value. INVALID below tests its negation.
void do_if_valid(const std::string &name)
{
    emit(code_file, "/* +++ IF %s VALID */\n", name.c_str());
    condition("(" + sortptr_decode(name) + ")");
}

void do_if_invalid(const std::string &name)
{
    emit(code_file, "/* +++ IF %s INVALID */\n", name.c_str());
    condition("(!" + sortptr_decode(name) + ")");
}

// The comment and the condition both use the plain texts. An expression operand also gets its
// temporary line before the test.
void do_if_compare(const IfOperand &a, const IfOperand &b, Comparison comparison)
{
    const char *op = c_operator(comparison);
    std::string first = plain_text(a);
    std::string second = plain_text(b);
    emit(code_file, "/* +++ IF (%s) %s (%s) ... */\n", first.c_str(), op, second.c_str());
    if (is_expression(a))
        expression_line(a.text.c_str());
    if (is_expression(b))
        expression_line(b.text.c_str());
    condition("(" + first + " " + op + " " + second + ")");
    // The counter moves only when a temporary was used, so a test of constants or sortwords leaves
    // k for the next test.
    if (is_expression(a) || is_expression(b))
        expr_defines_count++;
}

void do_if_passes(const IfOperand &a, const std::string &lo, const std::string &hi)
{
    limits(a, lo, hi, true);
}

void do_if_fails(const IfOperand &a, const std::string &lo, const std::string &hi)
{
    limits(a, lo, hi, false);
}

void do_if_passes_array(const IfOperand &a, const std::string &gate, const std::string &index)
{
    gate_array(a, gate, index, true);
}

void do_if_fails_array(const IfOperand &a, const std::string &gate, const std::string &index)
{
    gate_array(a, gate, index, false);
}

// With no map, the test holds when every bit of the constant mask is set. For example, mask 5
// gives "((X & 0x0005) == 0x0005)". With a map, the loop stores in GATE->data the first entry i in
// 1..ranges[0] whose bits are all set in the value, or 0 when none is.
void do_if_maskedby(const IfOperand &a, const GateRef &map, int mask)
{
    std::string text = plain_text(a);
    const char *name = map.name.c_str();
    if (map.name.empty())
        emit(code_file, "/* +++ IF %s MASKEDBY 0x%04x ... */\n", text.c_str(), static_cast<unsigned>(mask));
    else
        emit(code_file, "/* +++ IF %s MASKEDBY %s ...  */\n", text.c_str(), name);
    if (is_expression(a))
        expression_line(a.text.c_str());
    if (map.name.empty()) {
        char condition_text[256];
        std::snprintf(condition_text, sizeof condition_text, "((%s & 0x%04x) == 0x%04x)", text.c_str(),
                      static_cast<unsigned>(mask), static_cast<unsigned>(mask));
        condition(condition_text);
    } else {
        code_line("GATE=GATE_ptr;");
        // The map's ranges[0] is the number of entries searched. With no map entry the bound is 0
        // and the loop never runs.
        code_open("for(GATE->data=0,i=1;i<=%d;i++) {", map.map ? map.map->ranges[0] : 0);
        code_line("if((%s & %s[i])==%s[i]){GATE->data=i; break;}", text.c_str(), name, name);
        code_close();
        condition("(GATE->data)");
    }
    if (is_expression(a))
        expr_defines_count++;
}

// A plain map covers base to base+range-1. For example, base 100 and range 50 give 100..149, and
// 120 reads map[20]. A missing map gives 0..-1, so GATE->data is always 0. A member's limits come
// from the list's _info table at run time. The test then holds two braces: the range block and the
// IF.
void do_if_gatedby_1d(const IfOperand &a, const GateRef &gate)
{
    emit(code_file, "/* +++ IF %s GATEDBY %s (1d) */\n", a.text.c_str(), gate.name.c_str());
    if (gate.member)
        open_member_range(gate);
    std::string v = value_of(a), g = gate.text();
    const char *s = v.c_str();
    code_line("GATE=GATE_ptr;");
    if (!gate.member) {
        const gatestruct *map = gate.map;
        int b = map ? map->bases[0] : 0, e = map ? map->bases[0] + map->ranges[0] - 1 : -1;
        code_line("if((%s >= %d) && (%s <= %d))", s, b, s, e);
        code_line("   GATE->data =%s[(int)%s-%d];", g.c_str(), s, b);
    } else {
        const char *l = gate.name.c_str();
        code_line("if((%s >= %s_info[_EXPR3].xb) && (%s <= %s_info[_EXPR3].xe))", s, l, s, l);
        code_line("     GATE->data=%s[(int)%s-%s_info[_EXPR3].xb];", g.c_str(), s, l);
    }
    code_line("else GATE->data=0;");
    condition("(GATE->data)", gate.member ? 2 : 1);
    // The counter also moves for a member, whose _EXPR3 line used k.
    if (is_expression(a) || gate.member)
        expr_defines_count++;
}

// Only a plain map can be elliptical. A member always takes the rectangular window from the list's
// _info table.
void do_if_gatedby_2d(const IfOperand &x, const IfOperand &y, const GateRef &gate)
{
    const gatestruct *map = gate.member ? nullptr : gate.map;
    bool ellipses = map && map->type == GATE_ELLIPSE2D;
    emit(code_file, ellipses ? "/* +++ IF %s,%s GATEDBY %s (2delliptical) */\n" : "/* +++ IF %s,%s GATEDBY %s (2d) */\n",
         x.text.c_str(), y.text.c_str(), gate.name.c_str());
    if (gate.member)
        open_member_range(gate);
    std::string vx = value_of(x), vy = value_of(y), text = gate.text();
    const char *xs = vx.c_str(), *ys = vy.c_str(), *g = text.c_str();
    code_line("GATE=GATE_ptr;");
    if (ellipses) {
        write_ellipse_search(vx, vy, *map);
    } else if (!gate.member) {
        // Each bound is inclusive; a missing map gives an empty range, so nothing matches.
        int xb = map ? map->bases[0] : 0, xe = map ? xb + map->ranges[0] - 1 : -1;
        int yb = map ? map->bases[1] : 0, ye = map ? yb + map->ranges[1] - 1 : -1;
        code_line("if((%s >= %d) && (%s <= %d) &&", xs, xb, xs, xe);
        code_line("   (%s >= %d) && (%s <= %d))", ys, yb, ys, ye);
        // Cells are laid out with y varying fastest. With x 0..63 and y 0..31, x=3 and y=5 read
        // cell 32*3+5 = 101.
        code_line("     GATE->data=%s[(int)%d*(%s-%d)+%s-%d];", g, ye - yb + 1, xs, xb, ys, yb);
        code_line("else GATE->data=0;");
    } else {
        const char *l = gate.name.c_str();
        code_line("if((%s >= %s_info[_EXPR3].xb) && (%s <= %s_info[_EXPR3].xe) &&", xs, l, xs, l);
        code_line("   (%s >= %s_info[_EXPR3].yb) && (%s <= %s_info[_EXPR3].ye))", ys, l, ys, l);
        code_line("     GATE->data=%s[(int)(%s_info[_EXPR3].ye-%s_info[_EXPR3].yb+1)*(%s-%s_info[_EXPR3].xb)+%s-%s_info[_EXPR3].yb];",
                  g, l, l, xs, l, ys, l);
        code_line("else GATE->data=0;");
    }
    condition("(GATE->data)", gate.member ? 2 : 1);
    // Any operand that is not a sortword, or a member, advances the counter.
    if (x.kind != OperandKind::Sortword || y.kind != OperandKind::Sortword || gate.member)
        expr_defines_count++;
}

// For an array-list member, the else stays inside the index-range block, so it runs only when
// _EXPR3 is in range. The two closes of do_if_end then end both blocks.
void do_else()
{
    code_close();
    code_open("else {");
}

// The stored count belongs to the IF at the current depth, so nested IFs must end in reverse
// order.
void do_if_end()
{
    emit(code_file, "/* +++ IF_END   */\n");
    int braces = nesting >= 0 && nesting <= MAX_LOOP_NESTING ? loop_open_brackets[nesting] : 1;
    for (int i = 0; i < braces; i++)
        code_close();
    nesting--;
}
