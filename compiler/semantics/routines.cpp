// Labels, routines, their dummy arguments, the CALL graph and the EXEC routine names.
#include "semantics/routines.h"

#include <algorithm>
#include <cstdio>

#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/names.h"
#include "semantics/sortwords.h"
#include "semantics/table_helpers.h"

namespace {

// A label, with the blocks its jumps stand in: the blocks open at each GOTO, outermost first,
// as far as all of them agree. A LABEL may stand only where every GOTO to it can reach without
// entering a block: in one of those blocks, or outside them all.
struct Label {
    std::string name;
    bool defined;
    std::vector<int> goto_blocks;
};

struct Routine {
    std::string name;
    bool defined;
    int nargs;
    int argtypes[MAX_ROUTINE_ARGS];
};

struct Dummy {
    std::string name;
    int type;
};

constexpr int CALL_ROWS = MAX_ROUTINES + 1;   // row 0 is the main part, row k + 1 routine k

std::vector<Label> labels;       // of the code unit being read
std::vector<int> boundaries;     // the levels of the block boundaries not yet applied
std::vector<int> open_blocks;    // the blocks open now, outermost first, each by its number
int blocks_opened = 0;
std::vector<Routine> routines;
std::vector<Dummy> dummies;
std::vector<std::string> execnames;
bool routcall[CALL_ROWS][CALL_ROWS];
int rcurrent = 0;

Label *find_label(const std::string &name)
{
    for (Label &label : labels)
        if (label.name == name)
            return &label;
    return nullptr;
}

// The block boundaries since the last label came: a boundary at level l is followed by level
// l + 1 when a block was entered and l - 1 when one was left, which the next boundary's level,
// or the level now, tells.
void apply_boundaries()
{
    int now = current_command_level();
    for (std::size_t i = 0; i < boundaries.size(); i++) {
        int after = i + 1 < boundaries.size() ? boundaries[i + 1] : now;
        if (after > boundaries[i])
            open_blocks.push_back(++blocks_opened);
        else if (after < boundaries[i] && !open_blocks.empty())
            open_blocks.pop_back();
    }
    boundaries.clear();
    // after a statement that failed to parse the levels may have been put back
    while (static_cast<int>(open_blocks.size()) > now && !open_blocks.empty())
        open_blocks.pop_back();
    while (static_cast<int>(open_blocks.size()) < now)
        open_blocks.push_back(++blocks_opened);
}

// A new label of the code unit; refused when the code unit has all it can hold.
bool add_label(const std::string &name, bool defined)
{
    if (!check_room(labels.size(), MAX_LABELS, Diag::D30, name, statement_line()))
        return false;
    labels.push_back({name, defined, open_blocks});
    return true;
}

// The LABEL stands where every GOTO to it stands, or in a block that holds them all.
bool reachable_from_gotos(const Label &label)
{
    if (open_blocks.size() > label.goto_blocks.size())
        return false;
    return std::equal(open_blocks.begin(), open_blocks.end(), label.goto_blocks.begin());
}

// A dummy is a parameter of the routine's C function, with its pointer beside it: a list or
// another name the program declares would be declared twice. False after the report.
bool dummy_name_free(const std::string &name)
{
    if (search_paramlist_names(name)) {
        report(Diag::C63, name.c_str(), statement_line());
        return false;
    }
    if (search_single_param_names(name) || search_group_param_names(name)) {
        report(Diag::C49, name.c_str(), statement_line());
        return false;
    }
    if (search_sortword_names(name) && search_sort_names(name)) {   // a *DATA sortword
        report(Diag::C38, name.c_str(), statement_line());
        return false;
    }
    return name_unregistered(name, statement_line());
}

int routine_index(const std::string &name)
{
    int index = -1;
    search_by_name(routines, name, &index);
    return index;
}

// The type a CALL argument gives its dummy: a sortword's or a dummy's type; a single parameter
// is a word.
int argument_type(const std::string &name)
{
    int type = SW_WORD;
    if (!get_param_or_sortword(name, &type) || type < 0)
        type = SW_WORD;
    return type;
}

void record_call(int routine)
{
    if (rcurrent >= 0)
        routcall[rcurrent][routine + 1] = true;
}

const std::string &row_name(int row)
{
    static const std::string main_part = "main";
    return row == 0 ? main_part : routines[static_cast<std::size_t>(row - 1)].name;
}

// The rows each row reaches through one or more calls.
void reachability(bool reach[CALL_ROWS][CALL_ROWS], int rows)
{
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < rows; c++)
            reach[r][c] = routcall[r][c];
    for (int k = 0; k < rows; k++)
        for (int r = 0; r < rows; r++)
            if (reach[r][k])
                for (int c = 0; c < rows; c++)
                    reach[r][c] = reach[r][c] || reach[k][c];
}

// The most calls in a chain below `row`, not counting chains through a recursion (reported on
// its own); each row is worked out once, so the walk is quadratic however the routines call.
int longest_chain(int row, int rows, const bool on_cycle[], int longest[])
{
    if (longest[row] >= 0)
        return longest[row];
    int most = 0;
    if (!on_cycle[row])
        for (int c = 1; c < rows; c++)
            if (routcall[row][c] && !on_cycle[c])
                most = std::max(most, 1 + longest_chain(c, rows, on_cycle, longest));
    longest[row] = most;
    return most;
}

// C31 for a start row with a chain of calls longer than a path holds: the first such chain, in
// the order of the routines, names the routine from which the call past the end is made.
void report_deep_chain(int start, int rows, const bool on_cycle[], int longest[])
{
    if (longest_chain(start, rows, on_cycle, longest) < MAX_CALL_ROWS)
        return;
    int row = start;
    for (int depth = 0; depth < MAX_CALL_ROWS - 1; depth++) {
        int needed = MAX_CALL_ROWS - 1 - depth;   // calls still to come below the next row
        for (int c = 1; c < rows; c++)
            if (routcall[row][c] && !on_cycle[c] && longest_chain(c, rows, on_cycle, longest) >= needed) {
                row = c;
                break;
            }
    }
    report(Diag::C31, row_name(row).c_str(), NO_LINE);
}

void trace_call_table(int rows)
{
    if (trace < 3)
        return;
    std::fprintf(yyerfp, "routcall table:\n");
    for (int r = 0; r < rows; r++) {
        for (int c = 0; c < rows; c++)
            std::printf("%3d", routcall[r][c] ? 1 : 0);
        std::printf("\n");
    }
}

} // namespace

void reset_routine_tables()
{
    labels.clear();
    boundaries.clear();
    open_blocks.clear();
    blocks_opened = 0;
    routines.clear();
    dummies.clear();
    execnames.clear();
    for (auto &row : routcall)
        std::fill(std::begin(row), std::end(row), false);
    rcurrent = 0;
}

bool declare_label(const std::string &name)
{
    apply_boundaries();
    Label *label = find_label(name);
    if (label != nullptr && label->defined) {
        report(Diag::C16, name.c_str(), statement_line());
        return false;
    }
    if (label == nullptr)
        return add_label(name, false);
    // another GOTO: the blocks both stand in
    std::size_t common = 0;
    while (common < label->goto_blocks.size() && common < open_blocks.size() &&
           label->goto_blocks[common] == open_blocks[common])
        common++;
    label->goto_blocks.resize(common);
    return false;
}

bool define_label(const std::string &name, int)
{
    apply_boundaries();
    Label *label = find_label(name);
    if (label == nullptr)
        return add_label(name, true);
    if (label->defined) {
        report(Diag::C17, name.c_str(), statement_line());
        return false;
    }
    label->defined = true;
    if (reachable_from_gotos(*label))
        return true;
    report(Diag::C34, name.c_str(), statement_line());
    return false;
}

void reset_labels(int level)
{
    boundaries.push_back(level);
}

bool check_labels()
{
    apply_boundaries();
    bool ok = true;
    for (const Label &label : labels)
        if (!label.defined) {
            report(Diag::C35, label.name.c_str(), NO_LINE);
            ok = false;
        }
    return ok;
}

void init_routine()
{
    dummies.clear();
    labels.clear();
    boundaries.clear();
    open_blocks.clear();
}

bool declare_routine(const std::string &name, const std::vector<std::string> &args)
{
    if (!check_limit(static_cast<long long>(args.size()), MAX_ROUTINE_ARGS, Diag::C40, name, statement_line()))
        return false;
    int numargs = static_cast<int>(args.size());
    int index = routine_index(name);
    if (index < 0) {
        if (!check_room(routines.size(), MAX_ROUTINES, Diag::C32, name, statement_line()))
            return false;
        Routine routine{name, false, numargs, {}};
        for (int k = 0; k < numargs; k++)
            routine.argtypes[k] = argument_type(args[static_cast<std::size_t>(k)]);
        routines.push_back(routine);
        record_call(static_cast<int>(routines.size()) - 1);
        return define_sort_name(name);
    }
    Routine &routine = routines[static_cast<std::size_t>(index)];
    if (routine.nargs != numargs) {
        report(Diag::C33, name.c_str(), statement_line());
        return false;
    }
    for (int k = 0; k < numargs; k++)
        if (argument_type(args[static_cast<std::size_t>(k)]) != routine.argtypes[k]) {
            report(Diag::C42, name.c_str(), statement_line());
            break;
        }
    record_call(index);
    return true;
}

bool declare_dummy_arg(const std::string &routine_name, const std::string &arg)
{
    if (search_by_name(dummies, arg, nullptr)) {
        report(Diag::C37, arg.c_str(), statement_line());
        return false;
    }
    if (!dummy_name_free(arg))
        return false;
    if (!check_room(dummies.size(), MAX_ROUTINE_ARGS, Diag::C40, arg, statement_line()))
        return false;
    declare_sortword(arg, 1);
    int index = routine_index(routine_name);
    if (index < 0) {
        report(Diag::C39, arg.c_str(), statement_line());
        return false;
    }
    const Routine &routine = routines[static_cast<std::size_t>(index)];
    int position = static_cast<int>(dummies.size());
    if (position >= routine.nargs) {
        report(Diag::C41, routine_name.c_str(), statement_line());
        return false;
    }
    dummies.push_back({arg, routine.argtypes[position]});
    return true;
}

bool define_routine(const std::string &name, int numargs)
{
    int index = routine_index(name);
    bool ok = false;
    if (index < 0) {
        report(Diag::C43, name.c_str(), statement_line());
        if (check_room(routines.size(), MAX_ROUTINES, Diag::C32, name, statement_line())) {
            routines.push_back({name, true, std::min(numargs, MAX_ROUTINE_ARGS), {}});
            define_sort_name(name);
            index = static_cast<int>(routines.size()) - 1;
        }
    } else if (routines[static_cast<std::size_t>(index)].defined) {
        report(Diag::C29, name.c_str(), statement_line());
    } else {
        Routine &routine = routines[static_cast<std::size_t>(index)];
        routine.defined = true;
        ok = routine.nargs == numargs;
        if (!ok)
            report(Diag::C33, name.c_str(), statement_line());
    }
    // a routine that could not be entered has no row: its calls count for none
    rcurrent = index < 0 ? -1 : index + 1;
    return ok;
}

bool check_routines()
{
    bool ok = true;
    for (const Routine &routine : routines)
        if (!routine.defined) {
            report(Diag::C28, routine.name.c_str(), NO_LINE);
            ok = false;
        }
    int rows = static_cast<int>(routines.size()) + 1;
    trace_call_table(rows);
    static bool reach[CALL_ROWS][CALL_ROWS];
    reachability(reach, rows);
    bool on_cycle[CALL_ROWS] = {};
    for (int r = 1; r < rows; r++)
        if (reach[r][r]) {
            on_cycle[r] = true;
            report(Diag::C30, row_name(r).c_str(), NO_LINE);
            ok = false;
        }
    int longest[CALL_ROWS];
    std::fill(std::begin(longest), std::end(longest), -1);
    for (int start = 0; start < rows; start++)
        if (!on_cycle[start] && longest_chain(start, rows, on_cycle, longest) >= MAX_CALL_ROWS) {
            report_deep_chain(start, rows, on_cycle, longest);
            ok = false;
        }
    return ok;
}

bool search_dummy_arg_names(const std::string &name, int *type)
{
    for (const Dummy &dummy : dummies)
        if (dummy.name == name) {
            if (type != nullptr)
                *type = dummy.type;
            return true;
        }
    return false;
}

bool search_routine_names(const std::string &name)
{
    return routine_index(name) >= 0;
}

void store_execname(const std::string &name)
{
    if (std::find(execnames.begin(), execnames.end(), name) == execnames.end() &&
        execnames.size() < static_cast<std::size_t>(MAX_EXEC_NAMES))
        execnames.push_back(name);
}

const std::vector<std::string> &inquire_execroutines()
{
    return execnames;
}

void prcommandsinfo()
{
    if (trace < 2)
        return;
    const auto &words = inquire_sortwords();
    std::fprintf(yyerfp, "sortwordnameptrs:\n");
    for (const sortwordtable &word : words)
        std::fprintf(yyerfp, "   %s\n", word.name.c_str());
    std::fprintf(yyerfp, "sortword table:\n");
    for (const sortwordtable &word : words)
        std::fprintf(yyerfp, "%s [%d] = %d, %20.12f at @%X (init: %d)\n", word.name.c_str(), word.type, word.i,
                     static_cast<double>(word.f), static_cast<unsigned>(word.address), word.initflag);
    const auto &lists = inquire_paramlists();
    auto group_of = [&lists](int list) {
        int group = lists[static_cast<std::size_t>(list)].grouptype;
        return group >= 0 ? group_entry(group).name : std::string();
    };
    std::fprintf(yyerfp, "all_dollarwordnameptrs:\n");
    for (const dollarwordtable &dollar : inquire_dollarwords())
        std::fprintf(yyerfp, "   %s\n", dollar.name.c_str());
    std::fprintf(yyerfp, "current dollarword table:\n");
    for (const dollarwordtable &dollar : inquire_dollarwords())
        if (search_current_dollarword_names(dollar.name, 0) && !dollar.paramlists.empty())
            std::fprintf(yyerfp, "%s [last group: %s]\n", dollar.name.c_str(),
                         group_of(dollar.paramlists.back()).c_str());
    std::fprintf(yyerfp, "paramlist table: (nparamlists=%d)\n", static_cast<int>(lists.size()));
    for (std::size_t k = 0; k < lists.size(); k++)
        std::fprintf(yyerfp, "%s [last group: %s]  defined=%d\n", lists[k].name.c_str(),
                     group_of(static_cast<int>(k)).c_str(), lists[k].type);
}
