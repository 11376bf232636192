// CALL and ROUTINE ... END: the call graph and the dummies are kept by the tables, the code
// unit of each routine starts fresh.
#include "parse/parse_context.h"

#include <string>
#include <vector>

#include "actions/control.h"
#include "diagnostics.h"
#include "semantics/routines.h"
#include "semantics/sortwords.h"

namespace {

// The CALL or ROUTINE header being read: the routine and its argument or dummy names.
struct RoutineUse {
    std::string name;
    std::vector<std::string> args;
    bool too_many = false;     // C40 reported: the names past the limit are dropped
};
RoutineUse call;
RoutineUse header;

void add_name(RoutineUse &use, const std::string &name)
{
    if (use.args.size() >= static_cast<std::size_t>(MAX_ROUTINE_ARGS)) {
        if (!use.too_many)
            report(Diag::C40, name.c_str(), statement_line());
        use.too_many = true;
        return;
    }
    use.args.push_back(name);
}

// A code unit starts at its first level, with no IF open and every statement reachable.
void fresh_unit_levels()
{
    CommandLevels &l = parse.levels;
    l.scope.command_level = 0;
    l.scope.if_level = -1;
    l.ifflag = false;
    l.endevflag = false;
}

} // namespace

void call_start(int name_index)
{
    call = RoutineUse{name_text(name_index), {}, false};
}

void call_arg(int name_index)
{
    std::string name = name_text(name_index);
    // the routine may set the word
    declare_sortword(name, 1);
    add_name(call, name);
}

void call_end()
{
    if (call.too_many)
        return;
    if (declare_routine(call.name, call.args) && writing_code())
        do_call(call.name, call.args);
}

void routine_start(int name_index)
{
    header = RoutineUse{name_text(name_index), {}, false};
    fresh_unit_levels();
}

void routine_dummy(int name_index)
{
    std::string name = name_text(name_index);
    // past the eighth, declare_dummy_arg reports C40 and the name is dropped
    declare_dummy_arg(header.name, name);
    if (header.args.size() < static_cast<std::size_t>(MAX_ROUTINE_ARGS))
        header.args.push_back(name);
}

void routine_header_end()
{
    define_routine(header.name, static_cast<int>(header.args.size()));
    if (writing_code())
        do_routine(header.name, header.args);
}

void routine_end()
{
    reset_labels(parse.levels.scope.command_level);
    check_labels();
    fresh_unit_levels();
    if (writing_code())
        do_routine_end();
    init_routine();
}
