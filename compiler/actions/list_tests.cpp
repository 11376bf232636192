// The C text of LOOPIF tests. Each test raises the list nesting, writes its comment and the
// lines that must come before the loop, opens the loop and then its test line, whose brace
// end_list_loop closes with the loop's own.
#include "actions/list_tests.h"

#include <algorithm>
#include <vector>

#include "actions/emit.h"
#include "actions/expressions.h"
#include "semantics/data.h"

namespace {

const char *operators[] = {"", "==", "!=", ">=", "<=", ">", "<"};

// The list's field that a test reads: "data", or the item of a group list.
std::string field(const ListAxis &list)
{
    return list.code == -1 ? list.item : "data";
}

// The list as the comments name it: "L (word-list)", "L (itemptr-list)", "L.I (group-list)".
std::string described(const ListAxis &list)
{
    if (list.code == -1)
        return list.name + "." + list.item + " (group-list)";
    if (list.code == 4)
        return list.name + " (group-list)";
    return list.name + (list.code == 3 ? " (itemptr-list)" : " (word-list)");
}

std::string kind_word(const ListAxis &list)
{
    return list.is_group_list() ? "(group-list)" : list.code == 3 ? "(itemptr-list)" : "(word-list)";
}

std::string shown(const ListAxis &list)
{
    return list.code == -1 ? list.name + "." + list.item : list.name;
}

void raise_nesting()
{
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
}

void set_braces(int braces)
{
    if (nesting >= 0 && nesting <= MAX_LOOP_NESTING)
        loop_open_brackets[nesting] = braces;
}

void expression_line(const std::string &temporary)
{
    emit(code_file, "%.*s %s_%u;\n", indent, blanks, temporary.c_str(), expr_defines_count);
}

// The loop and its test line "if(condition) {". The test's expressions are evaluated in the
// loop, before the test: the statements of the body may use the same temporaries.
void loop_with_test(const ListAxis &list, const std::string &newlistx, const std::string &condition,
                    const std::vector<std::string> &expressions = {})
{
    start_list_loop(list, 1, newlistx);
    for (const auto &temporary : expressions)
        expression_line(temporary);
    emit(code_file, "%.*s if(%s) {\n", indent, blanks, condition.c_str());
    indent++;
    set_braces(1);
}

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
    start_list_loop(list, 1, newlistx);
    expression_line(index);
    std::string v = loop_name(list.name, 1) + "->" + field(list);
    const char *s = v.c_str(), *g = gate.c_str(), *i = index.c_str();
    emit(code_file, passes ? "%.*s if((%s >= (*%s)[%s].lo) &&\n" : "%.*s if((%s < (*%s)[%s].lo) ||\n", indent, blanks,
         s, g, i);
    emit(code_file, passes ? "%.*s    (%s <= (*%s)[%s].hi)) {\n" : "%.*s    (%s > (*%s)[%s].hi)) {\n", indent, blanks,
         s, g, i);
    indent++;
    set_braces(1);
    expr_defines_count++;
}

std::string operand_text(const LoopOperand &o, int dimension)
{
    if (o.is_list)
        return list_value(o.list, dimension);
    return o.value.type == 0 ? sortword_decode(o.value.text) : o.value.text;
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

void do_loopif_compare(const ListAxis &list, const IfOperand &second, int comptype, const std::string &newlistx)
{
    const char *op = operators[comptype >= 1 && comptype <= 6 ? comptype : 1];
    raise_nesting();
    emit(code_file, "/* +++ LOOPIF %s %s %s ... */\n", described(list).c_str(), op, second.text.c_str());
    std::string value = second.type == 0 ? sortword_decode(second.text) : second.text;
    std::vector<std::string> expressions;
    if (second.type == 1)
        expressions.push_back(second.text);
    loop_with_test(list, newlistx, loop_name(list.name, 1) + "->" + field(list) + " " + op + " " + value,
                   expressions);
    if (second.type == 1)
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

void do_loopif_maskedby(const ListAxis &list, const std::string &map, int mask, const std::string &newlistx)
{
    raise_nesting();
    std::string kind = kind_word(list), name = shown(list);
    const char *space = list.code == 3 ? "" : " ";
    if (map.empty())
        emit(code_file, "/* +++ LOOPIF %s%s%s MASKEDBY 0x%04x */\n", kind.c_str(), space, name.c_str(),
             static_cast<unsigned>(mask));
    else
        emit(code_file, "/* +++ LOOPIF %s %s MASKEDBY %s%s*/\n", kind.c_str(), name.c_str(), map.c_str(),
             list.code == 2 || list.code == 0 ? "   " : "  ");
    std::string v = loop_name(list.name, 1) + "->" + field(list);
    if (map.empty()) {
        char condition[256];
        std::snprintf(condition, sizeof condition, "(%s & 0x%04x) == 0x%04x", v.c_str(), static_cast<unsigned>(mask),
                      static_cast<unsigned>(mask));
        loop_with_test(list, newlistx, condition);
        return;
    }
    const gatestruct *gate = inquire_gatemap(map);
    start_list_loop(list, 1, newlistx);
    emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
    emit(code_file, "%.*s for(i=1,GATE->data=0; i <= %d; i++) {\n", indent, blanks, gate ? gate->ranges[0] : 0);
    indent++;
    emit(code_file, "%.*s if((%s & %s[i]) == %s[i]) {GATE->data=i; break;}\n", indent, blanks, v.c_str(),
         map.c_str(), map.c_str());
    emit(code_file, "%.*s }\n", indent, blanks);
    indent--;
    emit(code_file, "%.*s if(GATE->data) {\n", indent, blanks);
    indent++;
    set_braces(1);
}

void do_loopif_gatedby_1d(const ListAxis &list, const std::string &map, const std::string &newlistx)
{
    raise_nesting();
    emit(code_file, "/* +++ LOOPIF %s %s GATEDBY %s  1d%s*/\n", kind_word(list).c_str(), shown(list).c_str(),
         map.c_str(), list.code == 2 || list.code == 0 ? "   " : " ");
    const gatestruct *gate = inquire_gatemap(map);
    int b = gate ? gate->bases[0] : 0, e = gate ? b + gate->ranges[0] - 1 : -1;
    std::string v = loop_name(list.name, 1) + "->" + field(list);
    start_list_loop(list, 1, newlistx);
    emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
    emit(code_file, "%.*s if((%s >= %d) && (%s <= %d))\n", indent, blanks, v.c_str(), b, v.c_str(), e);
    emit(code_file, "%.*s  GATE->data =%s[(int)%s -%d];\n", indent, blanks, map.c_str(), v.c_str(), b);
    emit(code_file, "%.*s else GATE->data =0;\n", indent, blanks);
    emit(code_file, "%.*s if(GATE->data) {\n", indent, blanks);
    indent++;
    set_braces(1);
}

void do_loopif_gatedby_2d(const LoopOperand &x, const LoopOperand &y, const std::string &map,
                          const std::string &newlistx, const std::string &newlisty)
{
    const gatestruct *gate = inquire_gatemap(map);
    bool ellipses = gate && gate->type == GATE_ELLIPSE2D;
    emit(code_file, ellipses ? "/* +++ LOOPIF %s,%s GATEDBY %s (2dsp) */\n" : "/* +++ LOOPIF %s,%s GATEDBY %s (2d) */\n",
         operand_name(x).c_str(), operand_name(y).c_str(), map.c_str());
    maxloopnesting = std::max(maxloopnesting, 2);
    raise_nesting();
    if (x.is_list)
        start_list_loop(x.list, 1, newlistx);
    if (y.is_list)
        start_list_loop(y.list, 2, newlisty);
    for (const LoopOperand *o : {&x, &y})   // in the loop: the body may use the temporary too
        if (!o->is_list && o->value.type == 1)
            expression_line(o->value.text);
    set_braces(x.is_list && y.is_list ? 3 : 1);
    std::string vx = operand_text(x, 1), vy = operand_text(y, 2);
    const char *xs = vx.c_str(), *ys = vy.c_str();
    emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
    if (ellipses) {
        const char *g = map.c_str();
        emit(code_file, "%.*s GATE->data=0;\n", indent, blanks);
        emit(code_file, "%.*s for(i=0;i<%d;i++) {\n", indent, blanks, static_cast<int>(gate->space));
        indent++;
        emit(code_file, "%.*s int xdiff,ydiff;\n", indent, blanks);
        emit(code_file, "%.*s float xpart,ypart,rsquared;\n", indent, blanks);
        emit(code_file, "%.*s xdiff=(%s-%s_info[i].xc)*(%s-%s_info[i].xc);\n", indent, blanks, xs, g, xs, g);
        emit(code_file, "%.*s rsquared=(float)(%s_info[i].rx*%s_info[i].rx);\n", indent, blanks, g, g);
        emit(code_file, "%.*s xpart=((float)xdiff)/rsquared;\n", indent, blanks);
        emit(code_file, "%.*s ydiff=(%s-%s_info[i].yc)*(%s-%s_info[i].yc);\n", indent, blanks, ys, g, ys, g);
        emit(code_file, "%.*s rsquared=(float)(%s_info[i].ry*%s_info[i].ry);\n", indent, blanks, g, g);
        emit(code_file, "%.*s ypart=((float)ydiff)/rsquared;\n", indent, blanks);
        emit(code_file, "%.*s if((float)(xpart+ypart) < (float)1.0) {\n", indent, blanks);
        emit(code_file, "%.*s   GATE->data=i; break; }\n", indent, blanks);
        emit(code_file, "%.*s }\n", indent, blanks);
        indent--;
    } else {
        int xb = gate ? gate->bases[0] : 0, xe = gate ? xb + gate->ranges[0] - 1 : -1;
        int yb = gate ? gate->bases[1] : 0, ye = gate ? yb + gate->ranges[1] - 1 : -1;
        emit(code_file, "%.*s if((%s >= %d) && (%s <= %d) &&\n", indent, blanks, xs, xb, xs, xe);
        emit(code_file, "%.*s    (%s >= %d) && (%s <= %d))\n", indent, blanks, ys, yb, ys, ye);
        emit(code_file, "%.*s      GATE->data =%s[(int)%d*(%s -%d) + %s -%d];\n", indent, blanks, map.c_str(),
             ye - yb + 1, xs, xb, ys, yb);
        emit(code_file, "%.*s else GATE->data=0;\n", indent, blanks);
    }
    emit(code_file, "%.*s if(GATE->data) {\n", indent, blanks);
    indent++;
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
    end_list_loop();
    emit(code_file, "%.*s if(nloops_%u==0) {\n", indent, blanks, nesting);
    indent++;
}

void do_loopfail_end()
{
    emit(code_file, "/* +++ LOOPFAIL_END  */\n");
    nesting--;
    emit(code_file, "%.*s }\n", indent, blanks);
    indent--;
}
