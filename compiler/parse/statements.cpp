// The frame of the statements of *COMMANDS: their levels and reachability, blocks and bodies,
// and assignments.
#include "parse/parse_context.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "actions/control.h"
#include "actions/emit.h"
#include "actions/expressions.h"
#include "actions/lists.h"
#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/limits.h"
#include "semantics/routines.h"
#include "semantics/sortwords.h"
#include "yf.hpp"

// The one parse state that every parse file reads and changes.
parse_context parse;

namespace {


// A negative level is clamped to 0, so a second end of the same body leaves level 0 rather than
// -1.
void set_level(int level)
{
    // a body left by a skipped statement may end twice
    parse.levels.scope.command_level = level < 0 ? 0 : level;
}

// Snapshot of where a statement begins, pushed by statement_start and restored by return_to after
// an error.
OpenStatement where_now()
{
    const CommandLevels &l = parse.levels;
    return {l.block_depth, l.scope.command_level, l.scope.if_level, l.placeholders, valid_frames_open(),
            static_cast<int>(l.doloops.size()), l.if_frames.size(), l.loopifs.size()};
}

// Back to where a statement began: its levels, and the frames and loops it opened closed.
void return_to(const OpenStatement &first)
{
    CommandLevels &l = parse.levels;
    set_level(first.commandlevel);
    l.scope.if_level = first.iflevel;
    // The lists are only shortened, never grown; a list that is already shorter stays as it is.
    l.if_frames.resize(std::min(first.ifs, l.if_frames.size()));
    l.loopifs.resize(std::min(first.loops, l.loopifs.size()));
    l.placeholders = first.placeholders;
    discard_valid_frames(first.frames);
    // The do-loops are cut only when the snapshot recorded fewer than are open now.
    if (first.looplevel >= 0 && static_cast<std::size_t>(first.looplevel) < l.doloops.size())
        l.doloops.resize(static_cast<std::size_t>(first.looplevel));
}

} // namespace

bool writing_code()
{
    // No code is written while any placeholder is open, even when generating.
    return generating() && parse.levels.placeholders == 0;
}

void command_levels_reset()
{
    // The whole level state is rebuilt, and its scope is handed to set_command_scope again.
    parse.levels = CommandLevels{};
    set_command_scope(&parse.levels.scope);
}

void commands_reset()
{
    // Unlike command_levels_reset alone, this also restarts the numbering of expressions and line
    // numbers.
    command_levels_reset();
    reset_expressions();
    reset_linenumber();
}

void statement_start(int lookahead_token)
{
    CommandLevels &l = parse.levels;
    l.open.push_back(where_now());
    l.nextlevel = l.scope.command_level;
    // After ENDEVENT, any statement other than a label is reported once (C1), on the current line
    // before a DOLOOP and on the previous line otherwise.
    if (l.endevflag && lookahead_token != LABEL) {
        report(Diag::C1, "ENDEVENT", lookahead_token == DOLOOP ? CURRENT_LINE : PREVIOUS_LINE);
        l.endevflag = false;
    }
    // Line number markers go out for the next source line, and only when code is being written to
    // a file.
    if (l.placeholders == 0 && code_file != nullptr)
        do_linenumber(lineno + 1, include_name_ptr());
}

void statement_end()
{
    CommandLevels &l = parse.levels;
    // Pops this statement's snapshot; nextlevel then follows the level the statement left.
    if (!l.open.empty())
        l.open.pop_back();
    l.nextlevel = l.scope.command_level;
}

void simple_statement_end()
{
    parse.levels.ifflag = false;
}

void autogain_command_end()
{
    statement_end();
    parse.levels.ifflag = false;
    parse.levels.scope.if_level = -1;
}

void autogain_command_recover()
{
    statement_recover();
    autogain_command_end();
}

void statement_recover()
{
    CommandLevels &l = parse.levels;
    OpenStatement first = where_now();
    bool found = false;
    // Pops every snapshot opened at the current block depth or deeper and keeps the last one
    // popped, the outermost. With snapshots at depths 0, 1 and 1 and block_depth 1, both depth-1
    // snapshots are popped and the first of them is restored.
    while (!l.open.empty() && l.open.back().block_depth >= l.block_depth) {
        first = l.open.back();
        l.open.pop_back();
        found = true;
    }
    if (found)
        return_to(first);
    l.nextlevel = l.scope.command_level;
    // Drops any assignment or channel expression left open by the failed statement.
    parse.assign_open = false;
    parse.update.channel = 0;
}

void body_start()
{
    // Labels of the enclosing level are cleared on entry and on exit, so they do not leak between
    // bodies.
    reset_labels(parse.levels.scope.command_level);
    set_level(parse.levels.scope.command_level + 1);
}

void body_end()
{
    reset_labels(parse.levels.scope.command_level);
    set_level(parse.levels.scope.command_level - 1);
}

void block_start()
{
    parse.levels.block_depth++;
}

void block_end()
{
    parse.levels.block_depth--;
    // Clearing the flag keeps an ENDEVENT inside a block from marking the statements after the
    // block as unreachable.
    parse.levels.endevflag = false;
}

void endevent_statement()
{
    // An ENDEVENT under an IF does not make the next statement unreachable.
    if (!parse.levels.ifflag)
        parse.levels.endevflag = true;
    if (writing_code())
        do_endevent();
}

void statement_reachable()
{
    parse.levels.endevflag = false;
}

void assign_target(int ref)
{
    std::string name = word_text(ref), group, item;
    bool ok = true;
    switch (word_kind(ref)) {
    case W_PARAMNAME: ok = check_group_num_item_name(name); break;
    case W_DOTNAME: ok = check_group_item_name(name, &group, &item); break;
    case W_DOLLARITEM: ok = check_dollar_item_name(name, &group, &item); break;
    default:
        if (trace >= 3)
            std::fprintf(yyerfp, "lhs name = %s\n", name.c_str());
        // Any other name is declared as a sort word on first assignment.
        ok = declare_sortword(name, 1);
    }
    // The frame opens only for a valid target while code is being written; assign_end closes it
    // only in that case.
    parse.assign_open = ok && writing_code();
    if (parse.assign_open) {
        do_expr_valid_start();
        do_expr(name);
    }
}

void assign_array_target(int name_index)
{
    parse.assign_open = writing_code();
    if (parse.assign_open)
        do_expr_valid_start();
    lookup_start(name_index);
}

void assign_array_target_end()
{
    // When the array element is not written, the frame opened in assign_array_target is closed at
    // once, and assign_end writes nothing.
    if (!lookup_target_end() && parse.assign_open) {
        // the element is not written: the frame closes empty
        do_expr_valid_end();
        do_expr_valid_endblock();
        parse.assign_open = false;
    }
}

void assign_end()
{
    if (parse.assign_open && writing_code()) {
        do_expr_end();
        do_expr_valid_end();
        do_expr_valid_endblock();
    }
    parse.assign_open = false;
}
