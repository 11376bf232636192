// DOLOOP statements: the header is checked and its loop opened; the body's end closes it.
#include "parse/parse_context.h"

#include <string>
#include <vector>

#include "actions/control.h"
#include "diagnostics.h"
#include "semantics/doloops.h"
#include "semantics/formats.h"
#include "semantics/sortwords.h"

namespace {

void add_bound(const std::string &text, int type)
{
    DoloopHeader &header = parse.doloop;
    // Bounds beyond the third are ignored.
    if (header.nargs >= 3)
        return;
    header.args[header.nargs] = text;
    header.types[header.nargs] = type;
    header.nargs++;
}

} // namespace

void doloop_variable(int name_index)
{
    DoloopHeader &header = parse.doloop;
    header = DoloopHeader{};
    // A missing name (-1) makes the variable LOOP.
    header.variable = name_index < 0 ? "LOOP" : name_text(name_index);
    // the loop steps a word of its own: an event word is no loop variable
    if (search_single_param_names(header.variable))
        report(Diag::D36, header.variable.c_str(), statement_line());
    declare_sortword(header.variable, 1);
}

void doloop_integer_bound(int value)
{
    add_bound(std::to_string(value), LOOPARG_INTEGER);
}

void doloop_word_bound(int name_index)
{
    std::string name = name_text(name_index);
    declare_sortword(name, 0);
    add_bound(name, LOOPARG_SORTWORD);
}

void doloop_header_end()
{
    const DoloopHeader &header = parse.doloop;
    std::vector<bool> &open_loops = parse.levels.doloops;
    // The number of loops already open is passed as the nesting depth.
    check_doloop(static_cast<int>(open_loops.size()), header.variable, header.args, header.types);
    bool written = writing_code();
    // Pushed whether written or not, so the pop in doloop_end matches. The flag records whether
    // the loop was opened in the C text.
    open_loops.push_back(written);
    if (written)
        do_doloop(header.variable, header.args, header.types);
}

void doloop_end()
{
    std::vector<bool> &open_loops = parse.levels.doloops;
    statement_reachable();
    // An end with no open loop does nothing more.
    if (open_loops.empty())
        return;
    // The loop is closed in C only if it was opened there and code is still being written.
    if (open_loops.back() && writing_code())
        do_endloop();
    open_loops.pop_back();
}
