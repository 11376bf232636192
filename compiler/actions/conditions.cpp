// The C text of IF tests. Each test writes its comment and the lines that prepare its
// condition, then "if(condition) {", whose braces do_if_end closes.
#include "actions/conditions.h"

#include <algorithm>

#include "actions/emit.h"
#include "actions/expressions.h"
#include "semantics/data.h"

namespace {

const char *operators[] = {"", "==", "!=", ">=", "<=", ">", "<"};

// The operand's text in the test; an expression's line is written first.
std::string value_of(const IfOperand &a)
{
    if (a.type == 0)
        return sortword_decode(a.text);
    if (a.type == 1)
        emit(code_file, "%.*s %s_%u;\n", indent, blanks, a.text.c_str(), expr_defines_count);
    return a.text;
}

void start_condition(int braces)
{
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
    emit(code_file, "%.*s if(", indent, blanks);
    indent++;
    if (nesting <= MAX_LOOP_NESTING)
        loop_open_brackets[nesting] = braces;
}

void condition(const std::string &text, int braces = 1)
{
    start_condition(braces);
    emit(code_file, "%s) {\n", text.c_str());
}

void expression_line(const char *temporary)
{
    emit(code_file, "%.*s %s_%u;\n", indent, blanks, temporary, expr_defines_count);
}

// An array-list member "LIST[_EXPR3]": the list, else "".
std::string member_list(const std::string &gate)
{
    std::size_t bracket = gate.find('[');
    return bracket == std::string::npos ? "" : gate.substr(0, bracket);
}

// The index line and the range brace of an array-list member.
void open_member_range(const std::string &list)
{
    const arraylisttable *members = inquire_arraylist(list);
    emit(code_file, "%.*s _EXPR3_%u;\n", indent, blanks, expr_defines_count);
    emit(code_file, "%.*s if (_EXPR3>=0 && _EXPR3<%d) {\n", indent, blanks, members ? members->nmembers : 0);
    indent++;
}

void ellipse_search(const std::string &x, const std::string &y, const std::string &gate, int count)
{
    const char *g = gate.c_str(), *xs = x.c_str(), *ys = y.c_str();
    emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
    emit(code_file, "%.*s GATE->data=0;\n", indent, blanks);
    emit(code_file, "%.*s for(i=0;i<%d;i++) {\n", indent, blanks, count);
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
}

void limits(const IfOperand &a, const std::string &lo, const std::string &hi, bool passes)
{
    std::string v = value_of(a);
    emit(code_file, "/* +++ IF %s %s %s %s */\n", v.c_str(), passes ? "PASSES" : "FAILS", lo.c_str(), hi.c_str());
    expression_line(lo.c_str());
    expression_line(hi.c_str());
    const char *s = v.c_str(), *l = lo.c_str(), *h = hi.c_str();
    char text[512];
    std::snprintf(text, sizeof text, passes ? "((%s >= %s) && (%s <= %s))" : "((%s < %s) || (%s > %s))", s, l, s, h);
    condition(text);
    expr_defines_count++;
}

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

void do_if_compare(const IfOperand &a, const IfOperand &b, int comptype)
{
    const char *op = operators[comptype >= 1 && comptype <= 6 ? comptype : 1];
    std::string first = a.type == 0 ? sortword_decode(a.text) : a.text;
    std::string second = b.type == 0 ? sortword_decode(b.text) : b.text;
    emit(code_file, "/* +++ IF (%s) %s (%s) ... */\n", first.c_str(), op, second.c_str());
    if (a.type == 1)
        expression_line(a.text.c_str());
    if (b.type == 1)
        expression_line(b.text.c_str());
    condition("(" + first + " " + op + " " + second + ")");
    if (a.type == 1 || b.type == 1)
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

void do_if_maskedby(const IfOperand &a, const std::string &map, int mask)
{
    std::string text = a.type == 0 ? sortword_decode(a.text) : a.text;
    if (map.empty())
        emit(code_file, "/* +++ IF %s MASKEDBY 0x%04x ... */\n", text.c_str(), static_cast<unsigned>(mask));
    else
        emit(code_file, "/* +++ IF %s MASKEDBY %s ...  */\n", text.c_str(), map.c_str());
    if (a.type == 1)
        expression_line(a.text.c_str());
    if (map.empty()) {
        char condition_text[256];
        std::snprintf(condition_text, sizeof condition_text, "((%s & 0x%04x) == 0x%04x)", text.c_str(),
                      static_cast<unsigned>(mask), static_cast<unsigned>(mask));
        condition(condition_text);
    } else {
        const gatestruct *gate = inquire_gatemap(map);
        emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
        emit(code_file, "%.*s for(GATE->data=0,i=1;i<=%d;i++) {\n", indent, blanks, gate ? gate->ranges[0] : 0);
        indent++;
        emit(code_file, "%.*s if((%s & %s[i])==%s[i]){GATE->data=i; break;}\n", indent, blanks, text.c_str(),
             map.c_str(), map.c_str());
        emit(code_file, "%.*s }\n", indent, blanks);
        indent--;
        condition("(GATE->data)");
    }
    if (a.type == 1)
        expr_defines_count++;
}

void do_if_gatedby_1d(const IfOperand &a, const std::string &gate)
{
    std::string list = member_list(gate);
    std::string shown = list.empty() ? gate : list;
    emit(code_file, "/* +++ IF %s GATEDBY %s (1d) */\n", a.text.c_str(), shown.c_str());
    if (!list.empty())
        open_member_range(list);
    std::string v = value_of(a);
    const char *s = v.c_str();
    emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
    if (list.empty()) {
        const gatestruct *map = inquire_gatemap(gate);
        int b = map ? map->bases[0] : 0, e = map ? map->bases[0] + map->ranges[0] - 1 : -1;
        emit(code_file, "%.*s if((%s >= %d) && (%s <= %d))\n", indent, blanks, s, b, s, e);
        emit(code_file, "%.*s    GATE->data =%s[(int)%s-%d];\n", indent, blanks, gate.c_str(), s, b);
    } else {
        const char *l = list.c_str();
        emit(code_file, "%.*s if((%s >= %s_info[_EXPR3].xb) && (%s <= %s_info[_EXPR3].xe))\n", indent, blanks, s,
             l, s, l);
        emit(code_file, "%.*s      GATE->data=%s[(int)%s-%s_info[_EXPR3].xb];\n", indent, blanks, gate.c_str(), s, l);
    }
    emit(code_file, "%.*s else GATE->data=0;\n", indent, blanks);
    condition("(GATE->data)", list.empty() ? 1 : 2);
    if (a.type == 1 || !list.empty())
        expr_defines_count++;
}

void do_if_gatedby_2d(const IfOperand &x, const IfOperand &y, const std::string &gate)
{
    std::string list = member_list(gate);
    const gatestruct *map = list.empty() ? inquire_gatemap(gate) : nullptr;
    bool ellipses = map && map->type == GATE_ELLIPSE2D;
    emit(code_file, ellipses ? "/* +++ IF %s,%s GATEDBY %s (2delliptical) */\n" : "/* +++ IF %s,%s GATEDBY %s (2d) */\n",
         x.text.c_str(), y.text.c_str(), list.empty() ? gate.c_str() : list.c_str());
    if (!list.empty())
        open_member_range(list);
    std::string vx = value_of(x), vy = value_of(y);
    const char *xs = vx.c_str(), *ys = vy.c_str(), *g = gate.c_str();
    if (ellipses) {
        ellipse_search(vx, vy, gate, static_cast<int>(map->space));
    } else if (list.empty()) {
        int xb = map ? map->bases[0] : 0, xe = map ? xb + map->ranges[0] - 1 : -1;
        int yb = map ? map->bases[1] : 0, ye = map ? yb + map->ranges[1] - 1 : -1;
        emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
        emit(code_file, "%.*s if((%s >= %d) && (%s <= %d) &&\n", indent, blanks, xs, xb, xs, xe);
        emit(code_file, "%.*s    (%s >= %d) && (%s <= %d))\n", indent, blanks, ys, yb, ys, ye);
        emit(code_file, "%.*s      GATE->data=%s[(int)%d*(%s-%d)+%s-%d];\n", indent, blanks, g, ye - yb + 1, xs, xb,
             ys, yb);
        emit(code_file, "%.*s else GATE->data=0;\n", indent, blanks);
    } else {
        const char *l = list.c_str();
        emit(code_file, "%.*s GATE=GATE_ptr;\n", indent, blanks);
        emit(code_file, "%.*s if((%s >= %s_info[_EXPR3].xb) && (%s <= %s_info[_EXPR3].xe) &&\n", indent, blanks, xs,
             l, xs, l);
        emit(code_file, "%.*s    (%s >= %s_info[_EXPR3].yb) && (%s <= %s_info[_EXPR3].ye))\n", indent, blanks, ys,
             l, ys, l);
        emit(code_file,
             "%.*s      GATE->data=%s[(int)(%s_info[_EXPR3].ye-%s_info[_EXPR3].yb+1)*(%s-%s_info[_EXPR3].xb)+%s-%s_info[_EXPR3].yb];\n",
             indent, blanks, g, l, l, xs, l, ys, l);
        emit(code_file, "%.*s else GATE->data=0;\n", indent, blanks);
    }
    condition("(GATE->data)", list.empty() ? 1 : 2);
    if (x.type != 0 || y.type != 0 || !list.empty())
        expr_defines_count++;
}

void do_else()
{
    emit(code_file, "%.*s }\n%.*s else {\n", indent, blanks, indent - 1, blanks);
}

void do_if_end()
{
    emit(code_file, "/* +++ IF_END   */\n");
    int braces = nesting >= 0 && nesting <= MAX_LOOP_NESTING ? loop_open_brackets[nesting] : 1;
    for (int i = 0; i < braces; i++) {
        emit(code_file, "%.*s }\n", indent, blanks);
        indent--;
    }
    nesting--;
}
