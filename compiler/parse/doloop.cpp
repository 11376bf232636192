// DOLOOP statements: the header is checked and its loop opened; the body's end closes it.
#include "parse/doloop.h"

#include <string>
#include <vector>

#include "actions/control.h"
#include "parse/parse.h"
#include "scanner.h"
#include "semantics/doloops.h"
#include "semantics/sortwords.h"

namespace {

struct Header {
    std::string variable;
    std::string args[3];
    int types[3] = {LOOPARG_INTEGER, LOOPARG_INTEGER, LOOPARG_INTEGER};
    int nargs = 0;
};
Header header;

// Per open DOLOOP, whether its loop was written, so that its end is written to match.
std::vector<bool> open_loops;

void add_bound(const std::string &text, int type)
{
    if (header.nargs >= 3)
        return;
    header.args[header.nargs] = text;
    header.types[header.nargs] = type;
    header.nargs++;
}

} // namespace

void doloop_variable(int name_index)
{
    header = Header{};
    header.variable = name_index < 0 ? "LOOP" : name_text(name_index);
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
    check_doloop(doloop_level(), header.variable, header.args, header.types);
    bool written = writing_code();
    open_loops.push_back(written);
    if (written)
        do_doloop(header.variable, header.args, header.types);
}

void doloop_end()
{
    statement_reachable();
    if (open_loops.empty())
        return;
    if (open_loops.back() && writing_code())
        do_endloop();
    open_loops.pop_back();
}

int doloop_level()
{
    return static_cast<int>(open_loops.size());
}

void restore_doloop_level(int level)
{
    if (level >= 0 && static_cast<std::size_t>(level) < open_loops.size())
        open_loops.resize(static_cast<std::size_t>(level));
}
