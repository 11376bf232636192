// The statements of the *COMMANDS section: their frame, levels and reachability, and the
// assignments and spectrum updates with their checks and code.
#include "parse/parse.h"

#include <cstdio>
#include <string>
#include <vector>

#include "actions/conditions.h"
#include "actions/control.h"
#include "actions/list_tests.h"
#include "actions/lists.h"
#include "actions/emit.h"
#include "actions/expressions.h"
#include "actions/spectrum_updates.h"
#include "diagnostics.h"
#include "parse/doloop.h"
#include "parse/expression_rules.h"
#include "scanner.h"
#include "semantics/autogain.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/names.h"
#include "semantics/routines.h"
#include "semantics/sortwords.h"
#include "semantics/spectra.h"
#include "yf.hpp"

namespace {

// What a statement found when it began, to return to when its parse fails.
struct OpenStatement {
    int block_depth, commandlevel, iflevel, placeholders, frames, looplevel;
    std::size_t ifs, loops;
};

// The IF being parsed: its operands and gate, and per open IF whether its test was written.
struct IfTest {
    IfOperand a, b;
    std::string gate;
};
IfTest test;
std::vector<bool> if_frames;

struct CommandState {
    int commandlevel = 0;
    int nextlevel = 0;
    int block_depth = 0;
    int placeholders = 0;    // open constructs whose code is not generated yet
    bool ifflag = false;
    bool endevflag = false;
    bool loopif_flag = false;
    std::vector<OpenStatement> open;
};
CommandState state;

struct SpectrumUpdate {
    std::string spectrum;
    ListAxis axes[3];
    int dimension = 0;
    bool indexed = false;
    bool frame_open = false;
    bool offset_ok = true;
};
SpectrumUpdate update;

// The LOOPIF being parsed: its first list or expression, its second operand of a 2-D test,
// and the new lists it builds.
struct LoopTest {
    ListUse first;
    std::string first_dname;
    bool first_is_list = false;
    bool first_is_expression = false;
    bool second_is_list = false;
    bool first_has_item = false;
    std::string second_list;
    LoopOperand second;
    std::string newx, newy;
};
LoopTest loop;

// Per open LOOPIF: its validity frame, and whether its code was written or left out.
struct LoopLevel {
    bool frame = false;
    bool generated = false;
    bool suppressed = false;
};
std::vector<LoopLevel> loops;

bool assign_open = false;


void set_level(int level)
{
    level = level < 0 ? 0 : level;   // a body left by a skipped statement may end twice
    state.commandlevel = level;
    current_command_level = level;
}

void raise_if_level()
{
    if (current_if_level >= MAX_IF_LEVELS - 1)
        report(Diag::C69, "", statement_line());
    current_if_level++;
    if (current_if_level < MAX_IF_LEVELS)
        if_level_lists[current_if_level] = IfLevelLists{};
}

IfLevelLists *if_lists()
{
    return current_if_level >= 0 && current_if_level < MAX_IF_LEVELS ? &if_level_lists[current_if_level]
                                                                     : nullptr;
}

ListAxis axis_of(const ListUse &use, const std::string &dname)
{
    ListAxis axis;
    axis.name = use.list;
    axis.code = use.code;
    axis.item = use.item;
    axis.dname = dname;
    return axis;
}

void announce(const char *call)
{
    if (trace >= 2)
        std::fprintf(yyerfp, "[call %s()]\n", call);
}

void generate_update(int kind)
{
    const ListAxis *a = update.axes;
    std::string index = update.indexed ? "_EXPR4" : "";
    static const char *names[3][3] = {{"do_dec1d", "do_inc1d", "do_set1d"},
                                      {"do_dec2d", "do_inc2d", "do_set2d"},
                                      {"do_dec3d", "do_inc3d", "do_set3d"}};
    announce(names[update.dimension - 1][kind]);
    if (trace >= 3)
        std::fprintf(yyerfp, "name1a_ptr = $%s$\nname1b_ptr = [%u]\n", a[0].name.c_str(),
                     static_cast<unsigned>(a[0].code));
    const std::string &s = update.spectrum;
    switch (update.dimension * 3 + kind) {
    case 3: do_dec1d(a[0], s, index); break;
    case 4: do_inc1d(a[0], s, index); break;
    case 5: do_set1d(a[0], s, index, "_EXPR5"); break;
    case 6: do_dec2d(a[0], a[1], s, index); break;
    case 7: do_inc2d(a[0], a[1], s, index); break;
    case 8: do_set2d(a[0], a[1], s, index, "_EXPR5"); break;
    case 9: do_dec3d(a[0], a[1], a[2], s, index); break;
    case 10: do_inc3d(a[0], a[1], a[2], s, index); break;
    default: do_set3d(a[0], a[1], a[2], s, index, "_EXPR5"); break;
    }
}

// A SET cannot store a channel of a disc spectrum, whose channels are only counted up or down.
bool set_allowed(int kind)
{
    const spectable *spectrum = inquire_spectrum(update.spectrum);
    if (kind != UPDATE_SET || spectrum == nullptr || !spectrum->disc_based)
        return true;
    report(Diag::C107, update.spectrum.c_str(), PREVIOUS_LINE);
    return false;
}

} // namespace

bool writing_code()
{
    return generating() && state.placeholders == 0;
}

void command_levels_reset()
{
    state = CommandState{};
    if_frames.clear();
    loops.clear();
    restore_doloop_level(0);
    current_command_level = 0;
    current_if_level = -1;
}

void commands_reset()
{
    command_levels_reset();
    reset_expressions();
    reset_linenumber();
}

void statement_start(int lookahead_token)
{
    state.open.push_back({state.block_depth, state.commandlevel, current_if_level, state.placeholders,
                          valid_frames_open(), doloop_level(), if_frames.size(), loops.size()});
    state.nextlevel = state.commandlevel;
    if (state.endevflag && lookahead_token != LABEL) {
        report(Diag::C1, "ENDEVENT", lookahead_token == DOLOOP ? CURRENT_LINE : PREVIOUS_LINE);
        state.endevflag = false;
    }
    if (state.placeholders == 0 && code_file != nullptr)
        do_linenumber(lineno + 1, include_name_ptr());
}

void statement_end()
{
    if (!state.open.empty())
        state.open.pop_back();
    state.nextlevel = state.commandlevel;
    state.loopif_flag = false;
}

void simple_statement_end()
{
    state.ifflag = false;
}

void autogain_command_end()
{
    statement_end();
    state.ifflag = false;
    current_if_level = -1;
}

void statement_recover()
{
    OpenStatement first{state.block_depth, state.commandlevel, current_if_level, state.placeholders,
                        valid_frames_open(), doloop_level(), if_frames.size(), loops.size()};
    bool found = false;
    while (!state.open.empty() && state.open.back().block_depth >= state.block_depth) {
        first = state.open.back();
        state.open.pop_back();
        found = true;
    }
    if (found) {
        set_level(first.commandlevel);
        current_if_level = first.iflevel;
        if_frames.resize(std::min(first.ifs, if_frames.size()));
        loops.resize(std::min(first.loops, loops.size()));
        state.placeholders = first.placeholders;
        discard_valid_frames(first.frames);
        restore_doloop_level(first.looplevel);
    }
    state.nextlevel = state.commandlevel;
    state.loopif_flag = false;
    assign_open = false;
}

void body_start()
{
    reset_labels(state.commandlevel);
    set_level(state.commandlevel + 1);
}

void body_end()
{
    reset_labels(state.commandlevel);
    set_level(state.commandlevel - 1);
}

void block_start()
{
    state.block_depth++;
}

void block_end()
{
    state.block_depth--;
    state.endevflag = false;
}

void endevent_statement()
{
    if (!state.ifflag)
        state.endevflag = true;
    if (writing_code())
        do_endevent();
}

void label_statement(int)
{
    state.endevflag = false;
}

void statement_reachable()
{
    state.endevflag = false;
}

namespace {
std::string created_list;
std::vector<std::string> created_members;
}

void createlist_start(int name_index)
{
    created_list = name_text(name_index);
    created_members.clear();
}

void createlist_member(int name_index)
{
    if (created_members.size() >= 64) {
        report(Diag::C68, name_text(name_index), statement_line());
        return;
    }
    created_members.push_back(name_text(name_index));
}

// The list is filled for every event: from every number of a group, or from two or more words.
void createlist_end()
{
    std::vector<int> numbers;
    if (check_createlist(created_list, created_members, &numbers) != 0 || !writing_code())
        return;
    if (created_members.size() > 1)
        do_createlist_words(created_list.c_str(), created_members);
    else if (created_members.size() == 1 && inquire_groupnumbers(created_members[0], &numbers))
        do_createlist_group(created_list.c_str(), created_members[0].c_str(), numbers);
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
        ok = declare_sortword(name, 1);
    }
    assign_open = ok && writing_code();
    if (assign_open) {
        do_expr_valid_start();
        do_expr(name);
    }
}

void assign_array_target(int name_index)
{
    assign_open = writing_code();
    if (assign_open)
        do_expr_valid_start();
    lookup_start(name_index);
}

void assign_array_target_end()
{
    if (!lookup_target_end() && assign_open) {
        // the element is not written: the frame closes empty
        do_expr_valid_end();
        do_expr_valid_endblock();
        assign_open = false;
    }
}

void assign_end()
{
    if (assign_open && writing_code()) {
        do_expr_end();
        do_expr_valid_end();
        do_expr_valid_endblock();
    }
    assign_open = false;
}

void spec_update_start(int name_index)
{
    update = SpectrumUpdate{};
    update.spectrum = name_text(name_index);
    update.frame_open = writing_code();
    if (update.frame_open)
        do_expr_valid_start();
}

void channel_expr_start(int dimension)
{
    update.dimension = dimension;
    std::string temporary = "_EXPR" + std::to_string(dimension);
    if (writing_code())
        do_internal_expr(temporary.c_str());
    expression_channel_next = true;
}

void channel_expr_end(int dimension)
{
    ListAxis &axis = update.axes[dimension - 1];
    if (expression.is_param_list_name)
        axis = axis_of(expression.list, "");
    else
        axis.name = "_EXPR" + std::to_string(dimension);
    if (writing_code())
        do_internal_expr_end();
}

void channel_list(int dimension, int dollar_index, int list_ref)
{
    update.dimension = dimension;
    std::string dname = dollar_name_text(dollar_index);
    ListUse use;
    if (check_paramlist_name(word_text(list_ref), &use, statement_line()))
        define_dollarword(dname, use.list, state.nextlevel);
    update.axes[dimension - 1] = axis_of(use, dname);
}

void index_dollar(int dollar_index)
{
    std::string name = dollar_name_text(dollar_index);
    update.indexed = true;
    if (check_dollarword(name, state.nextlevel) && writing_code()) {
        // INC F($G = L.E) INDEXED $G: the index is read inside the loop that binds $G
        bool bound_by_channel = false;
        for (const ListAxis &axis : update.axes)
            bound_by_channel = bound_by_channel || (axis.is_list() && axis.dname == name);
        do_internal_expr("_EXPR4");
        if (bound_by_channel)
            do_loop_dollar_operand(name);
        else
            do_operand(KIND_DOLLAR, name);
        do_internal_expr_end();
    }
}

void index_expr_start()
{
    update.indexed = true;
    if (writing_code())
        do_internal_expr("_EXPR4");
}

void index_expr_end()
{
    if (writing_code())
        do_internal_expr_end();
}

void set_value_start()
{
    if (writing_code())
        do_internal_expr("_EXPR5");
}

void set_value_end()
{
    if (writing_code())
        do_internal_expr_end();
}

void incbits_offset(int offset)
{
    update.offset_ok = check_spec_offset(update.spectrum, offset);
}

void spec_update_end(int kind, int offset)
{
    int dimension = kind == UPDATE_INCBITS ? 1 : update.dimension;
    bool ok = in_autogain_section() ? check_autogainspec_update(update.spectrum, dimension, update.indexed)
                                    : check_spec_update(update.spectrum, dimension, update.indexed);
    ok = ok && update.offset_ok;
    ok = set_allowed(kind) && ok;
    if (!update.frame_open || !writing_code())
        return;
    do_expr_valid_end();
    if (ok && kind == UPDATE_INCBITS) {
        announce("do_incbits");
        do_incbits(update.axes[0], update.spectrum, offset, update.indexed ? "_EXPR4" : "");
    } else if (ok) {
        generate_update(kind);
    }
    do_expr_valid_endblock();
}

void open_if_frame()
{
    if (if_frames.empty() || !writing_code())
        return;
    do_expr_valid_start();
    if_frames.back() = true;
}

// True when the test of the innermost IF is to be written now.
bool if_test_written()
{
    return !if_frames.empty() && if_frames.back() && writing_code();
}

void if_start()
{
    state.ifflag = true;
    raise_if_level();
    test = IfTest{};
    if_frames.push_back(false);
}

void if_first_word(int ref)
{
    use_word(ref);
    test.a = IfOperand{word_text(ref), 0};
    open_if_frame();
}

void if_first_expr_start()
{
    test.a = IfOperand{"_EXPR1", 1};
    open_if_frame();
    if (writing_code())
        do_internal_expr("_EXPR1");
}

void if_second_word(int ref)
{
    use_word(ref);
    test.b = IfOperand{word_text(ref), 0};
}

void if_second_expr_start()
{
    test.b = IfOperand{"_EXPR2", 1};
    if (writing_code())
        do_internal_expr("_EXPR2");
}

void if_second_integer(int value)
{
    test.b = IfOperand{std::to_string(value), 2};
}

void if_second_real(int kept_index)
{
    test.b = IfOperand{kept_text(kept_index), 3};
}

void if_limit_start(int temporary)
{
    if (writing_code())
        do_internal_expr(temporary == 3 ? "_EXPR3" : "_EXPR4");
}

void if_expr_end()
{
    if (writing_code())
        do_internal_expr_end();
}

void if_gate_map(int name_index, int usage_type)
{
    test.gate = name_text(name_index);
    check_gates(test.gate, usage_type, 1);
}

void if_gate_arraylist(int name_index, int usage_type)
{
    test.gate = std::string(name_text(name_index)) + "[_EXPR3]";
    check_gates_arraylist(name_text(name_index), usage_type, 1);
}

void if_index_gate(int name_index)
{
    test.gate = name_text(name_index);
    check_indexgate_name(test.gate);
}

void if_valid(int valid)
{
    if (!if_test_written())
        return;
    valid ? do_if_valid(test.a.text) : do_if_invalid(test.a.text);
    do_expr_valid_end();
}

void if_compare(int comptype)
{
    if (!if_test_written())
        return;
    do_if_compare(test.a, test.b, comptype);
    do_expr_valid_end();
}

void if_masked(int mask, int map_index)
{
    if (!if_test_written())
        return;
    do_if_maskedby(test.a, map_index < 0 ? "" : name_text(map_index), mask);
    do_expr_valid_end();
}

void if_limits(int passes)
{
    if (!if_test_written())
        return;
    passes ? do_if_passes(test.a, "_EXPR3", "_EXPR4") : do_if_fails(test.a, "_EXPR3", "_EXPR4");
    do_expr_valid_end();
}

void if_gate_array(int passes)
{
    if (!if_test_written())
        return;
    passes ? do_if_passes_array(test.a, test.gate, "_EXPR4") : do_if_fails_array(test.a, test.gate, "_EXPR4");
    do_expr_valid_end();
}

void if_gated(int dimensions)
{
    if (!if_test_written())
        return;
    dimensions == 1 ? do_if_gatedby_1d(test.a, test.gate) : do_if_gatedby_2d(test.a, test.b, test.gate);
    do_expr_valid_end();
}

void if_else()
{
    if (!if_frames.empty() && if_frames.back() && writing_code())
        do_else();
}

void if_end()
{
    if (!if_frames.empty() && if_frames.back() && writing_code()) {
        do_if_end();
        do_expr_valid_endblock();
    }
    if (!if_frames.empty())
        if_frames.pop_back();
    current_if_level--;
}

void loopif_start()
{
    state.ifflag = true;
    state.loopif_flag = true;
    state.nextlevel = state.commandlevel + 1;
    raise_if_level();
    if (trace >= 1)
        std::fprintf(yyerfp, "iflevel=%d\n", current_if_level);
    loop = LoopTest{};
    loops.push_back(LoopLevel{});
}

void loopif_list(int dollar_index, int ref)
{
    std::string name = word_text(ref);
    bool dotted = word_kind(ref) == W_DOTNAME || word_kind(ref) == W_INCDOTNAME;
    loop.first_has_item = dotted;
    if (!dotted && !is_list_name(name)) {
        report(Diag::C72, name.c_str(), statement_line());
        return;
    }
    bool ok = dotted ? check_paramlist_name(name, &loop.first, statement_line())
                     : check_simple_paramlist_name(name, &loop.first, statement_line());
    loop.first_is_list = true;
    if (IfLevelLists *lists = if_lists())
        lists->looplistx = loop.first.list;
    if (dollar_index < 0 || !ok)
        return;
    if (loop.first.code >= 0 && loop.first.code <= 3) {
        report(Diag::C67, dollar_name_text(dollar_index), statement_line());
        return;
    }
    loop.first_dname = dollar_name_text(dollar_index);
    define_dollarword(loop.first_dname, loop.first.list, state.nextlevel);
}

void loopif_second(int dollar_index, int ref)
{
    std::string name = word_text(ref);
    bool dotted = word_kind(ref) == W_DOTNAME;
    if (dotted || is_list_name(name)) {
        ListUse use;
        bool ok = dotted ? check_paramlist_name(name, &use, statement_line())
                         : check_simple_paramlist_name(name, &use, statement_line());
        loop.second_is_list = true;
        loop.second_list = use.list;
        if (IfLevelLists *lists = if_lists())
            lists->looplisty = use.list;
        std::string dname;
        if (ok && dollar_index >= 0) {
            dname = dollar_name_text(dollar_index);
            define_dollarword(dname, use.list, state.nextlevel);
        }
        loop.second.is_list = true;
        loop.second.list = axis_of(use, dname);
        return;
    }
    if (!loop.first_is_list && !loop.first_is_expression) {
        report(Diag::C11, name.c_str(), statement_line());
        return;
    }
    declare_sortword(name, 0);
    loop.second.value = IfOperand{name, 0};
}

void loopif_expr_first()
{
    loop.first_is_list = false;
    loop.first_is_expression = true;
    loopif_open_frame();
    if (writing_code())
        do_internal_expr("_EXPR1");
}

void loopif_second_expr()
{
    loop.second.value = IfOperand{"_EXPR1", 1};
    loopif_open_frame();
    if (writing_code())
        do_internal_expr("_EXPR1");
}

void loopif_open_frame()
{
    if (loops.empty() || !writing_code() || loops.back().frame)
        return;
    do_expr_valid_start();
    loops.back().frame = true;
}

// A sortword as the second value of a 2-D test is read only where it is valid.
void loopif_word_frame()
{
    if (!loop.second.is_list)
        loopif_open_frame();
}

void loopif_test(int needs_item)
{
    if (needs_item && loop.first_is_list && !loop.first_has_item && loop.first.code == LIST_GROUP)
        report(Diag::C52, loop.first.list.c_str(), statement_line());
}

void loopif_valid_test()
{
    if (loop.first_has_item)
        report(Diag::C85, loop.first.list.c_str(), statement_line());
}

void loopif_newlist(int x_or_y, int name_index)
{
    std::string name = name_text(name_index);
    if (x_or_y == 1 && !loop.first_is_list) {
        report(Diag::C12, name.c_str(), statement_line());
        return;
    }
    if (x_or_y == 2 && !loop.second_is_list) {
        report(Diag::C13, name.c_str(), statement_line());
        return;
    }
    check_newlist(name, x_or_y == 1 ? loop.first.list : loop.second_list, statement_line());
    (x_or_y == 1 ? loop.newx : loop.newy) = name;
}

void loopif_generate(int kind, int value)
{
    if (loops.empty() || !writing_code())
        return;
    LoopLevel &level = loops.back();
    if (kind >= LT_GATED_1D && test.gate.find('[') != std::string::npos) {
        // a member of an array list of gate maps: not generated yet, nor the statements inside
        if (level.frame)
            do_expr_valid_end();
        std::fprintf(code_file, "/* +++ LOOPIF over a member of an array list of maps: not generated yet */\n");
        level.suppressed = true;
        state.placeholders++;
        return;
    }
    ListAxis first = axis_of(loop.first, loop.first_dname);
    switch (kind) {
    case LT_VALID:
    case LT_INVALID:
        if (first.code == -1) {   // the item is ignored: the loop runs over the groups
            first.code = LIST_GROUP;
            first.item.clear();
        }
        kind == LT_VALID ? do_loopif_valid(first, loop.newx) : do_loopif_invalid(first, loop.newx);
        break;
    case LT_COMPARE: do_loopif_compare(first, test.b, value, loop.newx); break;
    case LT_PASSES: do_loopif_passes(first, "_EXPR3", "_EXPR4", loop.newx); break;
    case LT_FAILS: do_loopif_fails(first, "_EXPR3", "_EXPR4", loop.newx); break;
    case LT_PASSES_ARRAY: do_loopif_passes_array(first, test.gate, "_EXPR4", loop.newx); break;
    case LT_FAILS_ARRAY: do_loopif_fails_array(first, test.gate, "_EXPR4", loop.newx); break;
    case LT_MASK: do_loopif_maskedby(first, "", value, loop.newx); break;
    case LT_MASK_MAP: do_loopif_maskedby(first, test.gate, 0, loop.newx); break;
    case LT_GATED_1D: do_loopif_gatedby_1d(first, test.gate, loop.newx); break;
    default: {
        LoopOperand x;
        x.is_list = loop.first_is_list;
        x.list = first;
        x.value = IfOperand{"_EXPR1", 1};
        do_loopif_gatedby_2d(x, loop.second, test.gate, loop.newx, loop.newy);
    }
    }
    if (level.frame)
        do_expr_valid_end();
    level.generated = true;
}

void loopif_body_end(int with_fail)
{
    if (loops.empty() || !loops.back().generated || !writing_code())
        return;
    with_fail ? do_loopfail() : do_loopif_end();
}

void loopif_fail_end()
{
    if (!loops.empty() && loops.back().generated && writing_code())
        do_loopfail_end();
}

void loopif_end()
{
    reset_dollarwords(state.commandlevel + 1);
    if (!loops.empty()) {
        if (loops.back().suppressed)
            state.placeholders--;
        if (loops.back().frame && writing_code())
            do_expr_valid_endblock();
        loops.pop_back();
    }
    current_if_level--;
}
