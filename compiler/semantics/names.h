// Name checks and name resolution: what a name written in a command stands for.
#ifndef TARVIK_SEMANTICS_NAMES_H
#define TARVIK_SEMANTICS_NAMES_H

#include <string>
#include <vector>

// What inquire_variable makes of a name; the code generators choose their text by it.
enum VariableKind {
    KIND_UNRESOLVED = -1,
    KIND_INTEGER = 0,
    KIND_REAL = 1,
    KIND_SINGLE = 2,
    KIND_WORD = 3,        // the sortword kinds are the sortword type + 3
    KIND_LONG = 4,
    KIND_FLOAT = 5,
    KIND_IRANDOM = 6,
    KIND_RANDOM = 7,
    KIND_DOLLAR = 8,
    KIND_GROUP_ITEM = 9,  // group.item of a group with one number
    KIND_NUMBERED_ITEM = 10,
    KIND_DOLLAR_ITEM = 11,
    KIND_LIST = 12,
    KIND_BRACKET = 13,    // name[n] with nothing after "]"
    KIND_LONGLONG = 14,
};

struct Variable {
    int type = KIND_UNRESOLVED;
    int address = 0;
    int initflag = 0;
    int ival = 0;
    float fval = 0.0f;
};

// Where the commands stand: the block level that $-names are visible at, and the lists that
// the open IF and LOOPIF levels loop over. The command parser owns the scope and keeps it up
// to date; the name checks only read it.
constexpr int MAX_IF_LEVELS = 16;
struct IfLevelLists {
    std::string looplistx;
    std::string looplisty;
};
struct CommandScope {
    int command_level = 0;
    int if_level = -1;                // -1 outside any IF or LOOPIF
    IfLevelLists if_lists[MAX_IF_LEVELS];
};
// The scope the name checks read from now on; null, or none set, is the outermost level.
void set_command_scope(const CommandScope *scope);
int current_command_level();

// A list as a loop or a spectrum channel names it: the list, and either its item (for a
// group list with ".item") or its list type code in `code` (code -1 then).
struct ListUse {
    std::string list;
    std::string item;
    int code = -1;
};

bool inquire_variable(const std::string &name, Variable *result);
int inquire_item_nbits(const std::string &name);
bool inquire_sortword(const std::string &name, Variable *result);
// The group name of a $-name's lists; false when it is not a $-name ("" when no group).
bool inquire_dollarword(const std::string &name, std::string *groupname);
// The group of a list, or "" and its type code in `code` when it has none.
bool inquire_list(const std::string &name, std::string *groupname, int *code);
std::vector<std::string> inquire_listnames();

bool check_group_dot_item_name(const std::string &name, std::string *group, std::string *item);
bool check_group_item_name(const std::string &name, std::string *group, std::string *item);
bool check_group_num_item_name(const std::string &name);
bool check_dollar_item_name(const std::string &name, std::string *dollar, std::string *item);
bool check_paramlist_name(const std::string &name, ListUse *use, int error_line);
bool check_simple_paramlist_name(const std::string &name, ListUse *use, int error_line);
int check_output_group_paramlist_name(const std::string &list, std::string *group, int error_line);
bool check_invalidate(const std::string &name, int groupno, int *number);
bool check_item_name(const std::string &group, const std::string &item);
bool is_list_name(const std::string &name);
bool is_group_name(const std::string &name);
bool generalarg_name_OK(const std::string &name);

#endif
