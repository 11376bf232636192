// PAUSE, GOTO, LABEL and SELECT: jumps are checked against the labels of the code unit, and a
// SELECT's cases against each other.
#include "parse/parse_context.h"

#include <set>
#include <utility>

#include "actions/control.h"
#include "actions/expressions.h"
#include "diagnostics.h"
#include "semantics/routines.h"

namespace {

// The SELECT being read: SELECTs do not nest, as no case body holds one.
struct SelectStatement {
    int dimensions = 0;
    bool written = false;       // its frame and switch were written
    std::set<std::pair<int, int>> cases;
};
SelectStatement select_statement;
constexpr int SELECT_2D_LIMIT = 32767;

bool outside_limit(int value)
{
    return value < -SELECT_2D_LIMIT || value > SELECT_2D_LIMIT;
}

} // namespace

void pause_statement()
{
    if (writing_code())
        do_pause();
}

void goto_statement(int name_index)
{
    std::string label = name_text(name_index);
    declare_label(label);
    if (writing_code())
        do_goto(label);
}

void label_statement(int name_index)
{
    std::string label = name_text(name_index);
    statement_reachable();
    define_label(label, parse.levels.scope.command_level);
    if (writing_code())
        do_label(label);
}

void select_start()
{
    select_statement = SelectStatement{};
    select_statement.written = writing_code();
    if (!select_statement.written)
        return;
    do_expr_valid_start();
    do_internal_expr("_EXPR1");
}

void select_y_start()
{
    if (!select_statement.written)
        return;
    do_internal_expr_end();
    do_internal_expr("_EXPR2");
}

void select_header_end(int dimensions)
{
    select_statement.dimensions = dimensions;
    if (!select_statement.written)
        return;
    do_internal_expr_end();
    if (!writing_code()) {
        select_statement.written = false;
        return;
    }
    do_expr_valid_end();
    do_select("_EXPR1", dimensions == 2 ? "_EXPR2" : "");
}

void select_case(int x, int y)
{
    // the two values make one switch value, which the limits keep within an int
    if (select_statement.dimensions == 2 && (outside_limit(x) || outside_limit(y))) {
        std::string word = "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        report(Diag::D38, word.c_str(), statement_line());
    }
    // C allows each case once
    if (!select_statement.cases.insert({x, y}).second) {
        std::string word = select_statement.dimensions == 2 ? "(" + std::to_string(x) + "," + std::to_string(y) + ")"
                                                             : "(" + std::to_string(x) + ")";
        report(Diag::D34, word.c_str(), statement_line());
    }
    if (select_statement.written && writing_code())
        do_select_value(x, y);
}

void select_nomatch()
{
    if (select_statement.written && writing_code())
        do_select_nomatch();
}

void select_case_end()
{
    if (select_statement.written && writing_code())
        do_select_value_end();
}

void select_end()
{
    if (!select_statement.written || !writing_code())
        return;
    do_select_end();
    do_expr_valid_endblock();
}
