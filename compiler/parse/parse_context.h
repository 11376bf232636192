// The parse layer's state, for the files of parse/ only: where the commands stand (command,
// IF, LOOPIF and DOLOOP levels and frames), what the statement and the expression being parsed
// have collected, and what the declaration statements share. Each piece is kept here once.
#ifndef TARVIK_PARSE_CONTEXT_H
#define TARVIK_PARSE_CONTEXT_H

#include <set>
#include <string>
#include <vector>

#include "actions/conditions.h"
#include "actions/expressions.h"
#include "actions/list_tests.h"
#include "parse/parse.h"
#include "scanner.h"
#include "semantics/names.h"
#include "semantics/spectra.h"

// What a statement found when it began, to return to when its parse fails.
struct OpenStatement {
    int block_depth, commandlevel, iflevel, placeholders, frames, looplevel;
    std::size_t ifs, loops;
};

// Per open LOOPIF: its validity frame, and whether its code was written or left out.
struct LoopLevel {
    bool frame = false;
    bool generated = false;
    bool suppressed = false;
};

// The levels and frames, fresh at the start of each command section.
struct CommandLevels {
    CommandScope scope;       // command level, IF level and the lists the IF levels loop over
    int nextlevel = 0;        // the level of the $-names this statement binds
    int block_depth = 0;
    int placeholders = 0;     // open constructs whose code is not generated yet
    bool ifflag = false;      // the statement is an IF or LOOPIF
    bool endevflag = false;   // an ENDEVENT went before: the next statement is unreachable
    std::vector<OpenStatement> open;
    std::vector<bool> if_frames;     // per open IF, whether its test was written
    std::vector<LoopLevel> loopifs;
    std::vector<bool> doloops;       // per open DOLOOP, whether its loop was written
};

// The IF being parsed: its operands and gate. A LOOPIF reads its second operand and gate too.
struct IfTest {
    IfOperand a, b;
    GateRef gate;
};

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

struct SpectrumUpdate {
    std::string spectrum;
    const spectable *entry = nullptr;   // the spectrum's table entry, looked up once
    ListAxis axes[3];
    int dimension = 0;
    int channel = 0;          // the channel whose expression is being read, 0 outside one
    bool indexed = false;
    bool frame_open = false;
    bool offset_ok = true;
};

struct DoloopHeader {
    std::string variable;
    std::string args[3];
    int types[3] = {0, 0, 0};
    int nargs = 0;
};

// The list statement being parsed: the new or source list and the names it collects.
struct ListStatement {
    std::string list;
    std::vector<std::string> words;      // word, item, $-name or ORDER word list
    bool overflow = false;               // C68 reported for this list
    bool filter_frame = false;           // GROUPFILTER opened a validity frame for its limits
};

// An open LOOPEXTRACT: its source, targets and ordering, and whether its loops were written.
struct LoopExtract {
    std::string list;
    std::vector<std::string> words;
    int order = 0;
    bool generated = false;
};

// The OUTPUT statement being parsed: its stream and the name or new group being read.
struct OutputStatement {
    bool ok = false;                     // the stream number is one of 1 to 4
    std::string name, group;             // a group or group list and its group
    int type = 0;                        // 1 a group, 0 a group list, -1 refused
    std::vector<std::string> items;
    bool frame = false;                  // a new group's validity frame is open
};

// The expression being parsed. In a spectrum channel a parameter list may stand alone; the
// list then is the channel.
struct ExpressionState {
    bool argflag = false;          // an operand or function came before
    bool is_param_list_name = false;
    bool error_once = false;       // C54 reported
    ListUse list;                  // the list that stood in the channel
};

struct PendingLookup {
    std::string array;
    std::vector<ArrayIndex> indices;
};

// A range list of group numbers or spectrum indices, read by *FORMATS and *SPECTRA.
struct RangeList {
    std::vector<int> values;
    int min = 0, max = 0, lastval = -1;
    bool range_error = false, sequence_error = false;
};

struct parse_context {
    CommandLevels levels;
    // the statement being parsed
    IfTest test;
    LoopTest loop;
    SpectrumUpdate update;
    DoloopHeader doloop;
    ListStatement lists;
    std::vector<LoopExtract> loopextracts;
    OutputStatement output;
    bool assign_open = false;
    // the expression being parsed
    ExpressionState expression;
    PendingLookup lookup;
    // what the declaration statements share
    RangeList range;
    std::set<int> triggers;   // trigger numbers defined so far
};
extern parse_context parse;

// True while C text is written: no error so far, and not inside a construct whose code is not
// generated yet (some LOOPIF bodies).
bool writing_code();
// A LABEL or the end of a DOLOOP makes the statements after an ENDEVENT reachable again.
void statement_reachable();
// "[call name()]" at trace level 2, before a generator runs.
void announce_call(const char *call);

// Shared by the IF and LOOPIF rules (conditions.cpp): a new IF level, and the lists of the
// innermost one (null past the deepest).
void raise_if_level();
IfLevelLists *if_lists();
// A list as a loop axis of the generators (loops.cpp).
ListAxis axis_of(const ListUse &use, const std::string &dname);

// Name tokens (expressions.cpp): the name a word_ref stands for, its token kind, and the
// checks of a name used as a word (a sortword is recorded as used, compound names checked).
std::string word_text(int ref);
int word_kind(int ref);
bool use_word(int ref);
// The end of an array element as an assignment's target: false when it is not written.
bool lookup_target_end();

inline std::string name_of(int index)
{
    return name_text(index);
}

inline float float_of(int number)
{
    return static_cast<float>(number_value(number));
}

#endif
