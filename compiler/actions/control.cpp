// Control statements of the generated program: line bookkeeping, ENDEVENT, PAUSE, jumps,
// SELECT and DOLOOP.
#include "actions/control.h"

#include "actions/emit.h"
#include "actions/calls.h"
#include "semantics/routines.h"

#include <algorithm>
#include <vector>

namespace {

// The source file named last, so the strcpy line is written only when the file changes.
std::string linenumber_file;

// The SELECT being written, and the case values of the two-dimensional one.
struct SelectState {
    // Counts the SELECTs of the run and numbers their MIN/MAX macros; it is not reset between
    // SELECTs.
    int number = 0;
    int dimensions = 0;
    int minx = 0, maxx = 0, miny = 0, maxy = 0;
};
// SELECTs do not nest: a case body holds no SELECT.
SelectState select_state;

} // namespace

// Also starts SELECT numbering and the routine state afresh for the next run.
void reset_linenumber()
{
    linenumber_file.clear();
    select_state = SelectState{};
    reset_calls();
}

void do_linenumber(int line, const std::string &file)
{
    // An empty name stands for the main input, "sortfile".
    std::string name = file.empty() ? "sortfile" : file;
    emit(code_file, " linenumber=%d;\n", line);
    if (name != linenumber_file)
        emit(code_file, " strcpy(linenumber_file,\"%s\");\n", name.c_str());
    linenumber_file = name;
}

void do_endevent()
{
    // Inside a routine, 1 tells the caller to return as well.
    code_line("return(%d);", in_routine() ? 1 : 0);
}

void do_pause()
{
    code_line("event_pause();");
}

void do_goto(const std::string &label)
{
    emit(code_file, "/* +++   GOTO  %s */\n", label.c_str());
    code_line("goto _label_%s;", label.c_str());
}

void do_label(const std::string &label)
{
    emit(code_file, "/* +++   LABEL  %s */\n", label.c_str());
    emit(code_file, "_label_%s:;\n", label.c_str());
}

void do_select(const std::string &exprx, const std::string &expry)
{
    // a one-dimensional SELECT keeps the trackers the last two-dimensional one left
    select_state.number++;
    const char *x = exprx.c_str(), *y = expry.c_str();
    // The number that suffixes this SELECT's MIN/MAX macros, which do_select_end defines only
    // after every case is seen.
    unsigned n = static_cast<unsigned>(select_state.number);
    if (expry.empty()) {
        emit(code_file, "/* +++ SELECT %s (1d) */\n", x);
        code_line("%s_%u;", x, expr_defines_count);
        code_open("switch(%s) {", x);
        select_state.dimensions = 1;
    } else {
        emit(code_file, "/* +++ SELECT %s %s (2d) */\n", x, y);
        code_line("%s_%u;", x, expr_defines_count);
        code_line("%s_%u;", y, expr_defines_count);
        // The range test has no brace of its own. The switch below is its statement, indented one
        // level, and do_select_end takes the indent back.
        code_line("if((%s>=MINxSELECT%u) && (%s>=MINySELECT%u) &&", x, n, y, n);
        indent++;
        code_line("   (%s<=MAXxSELECT%u) && (%s<=MAXySELECT%u))", x, n, y, n);
        // The key numbers the pairs row by row. With MINy 0 and MAXy 9, the pair x=2, y=3 gives
        // 2*10+3 = 23.
        code_open("switch(%s*(MAXySELECT%u-MINySELECT%u+1)+%s-MINySELECT%u) {", x, n, n, y, n);
        select_state.dimensions = 2;
        // The trackers start past any case value, so the first case sets all four.
        select_state.minx = select_state.miny = 32767;
        select_state.maxx = select_state.maxy = -32767;
    }
    expr_defines_count++;
}

// A two-dimensional case label uses the switch's formula, so an equal pair gives an equal key.
// Each case also widens the trackers that become the macros.
void do_select_value(int x, int y)
{
    if (select_state.dimensions != 2) {
        code_open("case %d: {", x);
        return;
    }
    unsigned n = static_cast<unsigned>(select_state.number);
    code_line("case ((%d*(MAXySELECT%u-MINySELECT%u+1))+%d-MINySELECT%u) :", x, n, n, y, n);
    code_open("{");
    SelectState &s = select_state;
    s.minx = std::min(s.minx, x);
    s.maxx = std::max(s.maxx, x);
    s.miny = std::min(s.miny, y);
    s.maxy = std::max(s.maxy, y);
}

void do_select_nomatch()
{
    code_open("default: {");
}

// Each case ends with break, so cases never fall through.
void do_select_value_end()
{
    code_line("break;");
    code_close();
}

void do_select_end()
{
    const SelectState &s = select_state;
    code_close();
    if (s.dimensions == 2)
        indent--;   // the range test before the switch
    // These lines are written for a one-dimensional SELECT too, whose switch does not use them.
    emit(data_file, "#define MAXxSELECT%d  %d\n", s.number, s.maxx);
    emit(data_file, "#define MAXySELECT%d  %d\n", s.number, s.maxy);
    emit(data_file, "#define MINxSELECT%d  %d\n", s.number, s.minx);
    emit(data_file, "#define MINySELECT%d  %d\n", s.number, s.miny);
}

// A bound of kind 0 is used as written. A sortword bound is read through ->data.
void do_doloop(const std::string &loopvar, const std::string argptr[3], const int argtype[3])
{
    std::string text[3];
    std::vector<std::string> guarded;
    std::string guard;
    for (int k = 0; k < 3; k++) {
        text[k] = argptr[k] + (argtype[k] != 0 ? "->data" : "");
        // a sortword that is not valid in this event has no value: the loop is not run
        if (argtype[k] != 0 && std::find(guarded.begin(), guarded.end(), argptr[k]) == guarded.end()) {
            guard += (guard.empty() ? "" : "&& ") + argptr[k] + " ";
            guarded.push_back(argptr[k]);
        }
    }
    // a dummy whose caller passed a single parameter the event lacks has no word to step
    if (search_dummy_arg_names(loopvar))
        guard = loopvar + "_ptr " + (guard.empty() ? "" : "&& ") + guard;
    const char *v = loopvar.c_str();
    emit(code_file, "/* +++ DOLOOP %s from %s to  %s step  %s */\n", v, argptr[0].c_str(), argptr[1].c_str(),
         argptr[2].c_str());
    code_line("%s=%s_ptr;", v, v);
    if (!guard.empty()) {
        // Drops the trailing space of the guard. The guarded if takes the for loop below as its
        // statement.
        guard.pop_back();
        code_line("if(%s)", guard.c_str());
    }
    const char *from = text[0].c_str(), *to = text[1].c_str(), *step = text[2].c_str();
    // The sign of the step chooses the test, so a negative step counts down to the second bound
    // inclusively.
    code_open("for(%s->data = %s;(%s > 0) ? (%s->data <= %s) : (%s->data >= %s) ;%s->data += %s) {", v, from, step, v,
              to, v, to, v, step);
}

void do_endloop()
{
    emit(code_file, "/* +++ ENDLOOP */\n");
    code_close();
}
