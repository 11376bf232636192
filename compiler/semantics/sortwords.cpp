// Sortwords, parameter lists and $-names.
#include "semantics/sortwords.h"

#include <cstdio>
#include <utility>

#include "diagnostics.h"
#include "semantics/data.h"
#include "semantics/formats.h"
#include "semantics/names.h"
#include "semantics/routines.h"
#include "semantics/spectra.h"
#include "semantics/table_helpers.h"

namespace {

// A $-name bound at one nesting level, with the index in paramlists of the list it ranges over.
struct LevelBinding {
    std::string name;
    int paramlist;
};

std::vector<sortwordtable> sortwords;
std::vector<paramlisttable> paramlists;
// Every $-name seen at any level, with the group of its lists and each list it was bound to; kept
// until init_sortwords.
std::vector<dollarwordtable> all_dollarwords;
// The $-names of each nesting level, emptied one level at a time by reset_dollarwords.
std::vector<LevelBinding> current_dollarwords[COMMAND_LEVELS];
// Next automatic address, taken and advanced by enter_sortword and declare_sortword for words with
// no explicit address.
int nextaddress = FIRST_AUTO_ADDRESS;

// A new list's name must be free: the list becomes a C variable of its own, which a word, a
// dummy or a parameter of the same name would declare again. False after the report.
bool list_name_free(const std::string &name, int line)
{
    // All five searches run when the array is built, but only the first clash in this order is
    // reported, so a name that is both a list and a sortword gives C9 alone.
    const std::pair<bool, Diag> clashes[] = {
        {search_paramlist_names(name), Diag::C9},      {search_dummy_arg_names(name), Diag::C60},
        {search_single_param_names(name), Diag::C61},  {search_sortword_names(name), Diag::C59},
        {search_sort_names(name), Diag::P4},
    };
    for (const auto &[taken, code] : clashes)
        if (taken) {
            report(code, name.c_str(), line);
            return false;
        }
    return true;
}

// Appends a sortword of a declaration; the checks are done.
bool enter_sortword(const std::string &name, int type, int init, int ival, float fval, int address)
{
    // Any negative address means automatic: the word takes nextaddress, which then moves on by
    // one.
    if (address < 0)
        address = nextaddress++;
    // A declaration defines the word at once, so defined_flag starts at 1.
    sortwords.push_back({name, type, 1, address, init, ival, fval});
    return define_sort_name(name);
}

// The checks common to every *DATA declaration; false after the report.
bool declarable(const std::string &name, int d1_line)
{
    return new_entry_ok(name, search_sortword_names(name), Diag::D1, sortwords.size(), MAX_SORTWORDS, Diag::D2,
                        d1_line);
}

// A new list entry, refused with C105 when the table is full.
bool append_list(const std::string &name, int type, int grouptype)
{
    if (!check_room(paramlists.size(), MAX_PARAMLISTS, Diag::C105, name, CURRENT_LINE))
        return false;
    // The braces follow the field order of paramlisttable, name, grouptype, type, which is the
    // reverse of this function's last two parameters.
    paramlists.push_back({name, grouptype, type});
    return define_sort_name(name);
}

// Each pair of equal names is reported, so a name given three times gives three C47 reports;
// repeated is only ever set, so a caller can pass a flag that is already true.
void report_repeats(const std::vector<std::string> &names, int line, bool &repeated)
{
    for (std::size_t i = 0; i < names.size(); i++)
        for (std::size_t j = i + 1; j < names.size(); j++)
            if (names[i] == names[j]) {
                report(Diag::C47, names[i].c_str(), line);
                repeated = true;
            }
}

// The first binding of a name creates its global entry with the list's group; later bindings must
// have the same group (C66), a list already recorded is accepted without being added again, and a
// name holds at most MAX_DOLLAR_LISTS lists.
bool bind_globally(const std::string &name, int list)
{
    int grouptype = paramlists[static_cast<std::size_t>(list)].grouptype;
    int index;
    if (!search_all_dollarword_names(name, &index)) {
        if (!check_room(all_dollarwords.size(), MAX_DOLLARWORDS, Diag::C45, name, CURRENT_LINE))
            return false;
        all_dollarwords.push_back({name, grouptype, {list}});
        return true;
    }
    dollarwordtable &entry = all_dollarwords[static_cast<std::size_t>(index)];
    if (entry.grouptype != grouptype) {
        report(Diag::C66, name.c_str(), CURRENT_LINE);
        return false;
    }
    for (int known : entry.paramlists)
        if (known == list)
            return true;
    if (!check_room(entry.paramlists.size(), MAX_DOLLAR_LISTS, Diag::C106, name, CURRENT_LINE))
        return false;
    entry.paramlists.push_back(list);
    return true;
}

} // namespace

// Order matters: the seven predefined words take automatic addresses in turn, STREAM at 16384,
// GATE at 16385 and so on to RUNFILE_NUMBER at 16390.
void init_sortwords()
{
    sortwords.clear();
    paramlists.clear();
    all_dollarwords.clear();
    for (auto &level : current_dollarwords)
        level.clear();
    nextaddress = FIRST_AUTO_ADDRESS;
    enter_sortword("STREAM", SW_WORD, 1, 0, 0.0f, -1);
    enter_sortword("GATE", SW_WORD, 0, 0, 0.0f, -1);
    enter_sortword("WORDX", SW_WORD, 0, 0, 0.0f, -1);
    enter_sortword("WORDY", SW_WORD, 0, 0, 0.0f, -1);
    enter_sortword("WORDZ", SW_WORD, 0, 0, 0.0f, -1);
    enter_sortword("BLOCK_NUMBER", SW_LONG, 1, 0, 0.0f, -1);
    enter_sortword("RUNFILE_NUMBER", SW_WORD, 1, 0, 0.0f, -1);
}

bool def_sortword(const std::string &name, int type, int init, int initval, int address)
{
    if (!declarable(name, statement_line()))
        return false;
    // An explicit address must be below ADDRESS_WORDS and not yet taken, and is then reserved; -1
    // asks for an automatic address, and any other negative value is reported with D8.
    if (address >= 0) {
        if (address >= ADDRESS_WORDS) {
            report(Diag::D8, hex_address(address).c_str(), statement_line());
            return false;
        }
        if (address_in_use(address)) {
            report(Diag::D9, hex_address(address).c_str(), statement_line());
            return false;
        }
        mark_address(address, 1);
    } else if (address != -1) {
        report(Diag::D8, hex_address(address).c_str(), statement_line());
        return false;
    }
    // The float field holds the same initial value converted from the integer.
    return enter_sortword(name, type, init, initval, static_cast<float>(initval), address);
}

bool def_float(const std::string &name, int init, float initval)
{
    if (!declarable(name, statement_line()))
        return false;
    // The integer field takes the value truncated toward zero, 3.7 giving 3 and -3.7 giving -3;
    // values outside the int range store 0 instead of an out-of-range conversion.
    int truncated = initval >= 2147483647.0f || initval <= -2147483648.0f ? 0 : static_cast<int>(initval);
    return enter_sortword(name, SW_FLOAT, init, truncated, initval, -1);
}

// A list, a *DATA name or a group parameter can't be used as a word; dummies and single parameters
// are accepted without an entry. A known word takes usage as its defined_flag only while the flag
// is still 0, so a word once defined stays defined. An unknown word is entered as SW_WORD at the
// next automatic address, and a clash with a spectrum name gives C104 yet the word is still
// entered.
bool declare_sortword(const std::string &name, int usage)
{
    if (search_paramlist_names(name)) {
        report(Diag::C62, name.c_str(), CURRENT_LINE);
        return false;
    }
    if (search_data_names(name)) {
        report(Diag::C95, name.c_str(), CURRENT_LINE);
        return false;
    }
    if (search_group_param_names(name)) {
        report(Diag::C96, name.c_str(), CURRENT_LINE);
        return false;
    }
    if (search_dummy_arg_names(name) || search_single_param_names(name))
        return true;
    int index;
    if (search_sortword_names(name, &index)) {
        sortwordtable &word = sortwords[static_cast<std::size_t>(index)];
        if (word.defined_flag == 0)
            word.defined_flag = usage;
        return true;
    }
    if (!check_room(sortwords.size(), MAX_SORTWORDS, Diag::D2, name, PREVIOUS_LINE))
        return false;
    if (search_spectrum_names(name))
        report(Diag::C104, name.c_str(), CURRENT_LINE);
    sortwords.push_back({name, SW_WORD, usage, nextaddress++, 0, 0, 0.0f});
    return true;
}

bool declare_sortwords(const std::vector<std::string> &names, int usage)
{
    bool ok = true;
    for (const auto &name : names)
        ok = declare_sortword(name, usage) && ok;
    return ok;
}

bool check_wordlist(const std::vector<std::string> &words)
{
    bool repeated = false;
    report_repeats(words, CURRENT_LINE, repeated);
    // Words are declared as defined whatever the outcome; only a repeated name makes the result
    // false.
    declare_sortwords(words, 1);
    return !repeated;
}

bool get_param_or_sortword(const std::string &name, int *type)
{
    int index;
    // A single parameter reports type -1; a dummy reports the sortword type of its declaration and
    // a sortword its table type.
    if (search_single_param_names(name)) {
        *type = -1;
        return true;
    }
    if (search_dummy_arg_names(name, type))
        return true;
    if (search_sortword_names(name, &index)) {
        *type = sortwords[static_cast<std::size_t>(index)].type;
        return true;
    }
    return false;
}

bool is_sortword_defined(const std::string &name)
{
    int index;
    if (search_dummy_arg_names(name) || search_single_param_names(name))
        return true;
    // True only when the word's defined_flag is nonzero.
    return search_sortword_names(name, &index) && sortwords[static_cast<std::size_t>(index)].defined_flag;
}

bool check_sortwords()
{
    bool ok = true;
    // Each word that still has defined_flag 0, meaning it was only ever declared with usage 0, is
    // reported with C36.
    for (const auto &word : sortwords)
        if (word.defined_flag == 0) {
            report(Diag::C36, word.name.c_str(), NO_LINE);
            ok = false;
        }
    return ok;
}

// Returns 0 or -1. The list is entered as LIST_FROM_LIST with no group; two or more members make
// it LIST_WORDS and declare them as words with usage 0; a single group-parameter member makes it
// LIST_GROUP and every number must belong to that group; a single member that is neither a group
// parameter nor a list gives C46; no members leaves the type as entered.
int check_createlist(const std::string &listname, const std::vector<std::string> &members,
                     std::vector<int> *numbers)
{
    bool error = false;
    bool entered = false;
    if (!list_name_free(listname, CURRENT_LINE)) {
        error = true;
    } else {
        entered = append_list(listname, LIST_FROM_LIST, -1);
        error = !entered;
    }
    // The pointer stays valid below because declare_sortwords adds only to sortwords, never to
    // paramlists.
    paramlisttable *list = entered ? &paramlists.back() : nullptr;
    if (members.size() > 1) {
        if (list)
            list->type = LIST_WORDS;
        declare_sortwords(members, 0);
        report_repeats(members, CURRENT_LINE, error);
    } else if (members.size() == 1) {
        int group;
        if (search_group_param_names(members[0], &group)) {
            // The group check and *numbers are skipped once the list name has failed; only the
            // first number of the wrong group is reported.
            if (list && !error) {
                list->type = LIST_GROUP;
                list->grouptype = group;
                for (int number : *numbers)
                    if (group_of_number(number) != group) {
                        report(Diag::C98, members[0].c_str(), CURRENT_LINE);
                        error = true;
                        break;
                    }
            }
        } else if (!search_paramlist_names(members[0])) {
            report(Diag::C46, members[0].c_str(), CURRENT_LINE);
            error = true;
        }
    }
    return error ? -1 : 0;
}

bool check_createlist_items(const std::string &listname, const std::vector<std::string> &members,
                            std::vector<std::string> *groups, std::vector<std::string> *items)
{
    // The member checks run even when the list could not be entered; groups and items get one
    // entry per member, even for a member whose split failed, so the three stay aligned.
    bool ok = list_name_free(listname, CURRENT_LINE) && append_list(listname, LIST_ITEMS, -1);
    groups->clear();
    items->clear();
    for (const auto &member : members) {
        std::string group, item;
        ok = check_group_dot_item_name(member, &group, &item) && ok;
        groups->push_back(group);
        items->push_back(item);
    }
    return ok;
}

int check_copylist(const std::string &source, const std::string &target)
{
    int index;
    bool ok = true;
    if (!search_paramlist_names(source, &index)) {
        report(Diag::C10, source.c_str(), CURRENT_LINE);
        ok = false;
    }
    if (!list_name_free(target, CURRENT_LINE))
        ok = false;
    if (!ok)
        return -1;
    // Copied by value because append_list may grow paramlists and invalidate a reference into it;
    // the new list takes the source's type and group.
    paramlisttable from = paramlists[static_cast<std::size_t>(index)];
    return append_list(target, from.type, from.grouptype) ? 0 : -1;
}

bool check_newlist(const std::string &newlist, const std::string &assoclist, int error_line)
{
    if (!list_name_free(newlist, error_line))
        return false;
    int index;
    // An unknown associated list gives false with no report here.
    if (!search_paramlist_names(assoclist, &index))
        return false;
    paramlisttable from = paramlists[static_cast<std::size_t>(index)];
    return append_list(newlist, from.type, from.grouptype);
}

bool check_group_paramlist_name(const std::string &name)
{
    int index;
    if (!search_paramlist_names(name, &index)) {
        report(Diag::C10, name.c_str(), PREVIOUS_LINE);
        return false;
    }
    // A negative grouptype marks a list with no group.
    if (paramlists[static_cast<std::size_t>(index)].grouptype < 0) {
        report(Diag::C48, name.c_str(), PREVIOUS_LINE);
        return false;
    }
    return true;
}

bool check_dollarlist(const std::string &listname, const std::vector<std::string> &dollarnames,
                      int nestlevel)
{
    bool repeated = false;
    report_repeats(dollarnames, PREVIOUS_LINE, repeated);
    // The names are bound even when one is repeated.
    define_dollarwords(dollarnames, listname, nestlevel);
    return !repeated;
}

// A level outside 0 to COMMAND_LEVELS-1 gives false with no report. A name visible at an enclosing
// level gives C65; a name already bound at this level is not added again, but its list is still
// recorded globally.
bool define_dollarword(const std::string &name, const std::string &listname, int nestlevel)
{
    if (nestlevel < 0 || nestlevel >= COMMAND_LEVELS)
        return false;
    if (nestlevel > 0 && search_current_dollarword_names(name, nestlevel - 1)) {
        report(Diag::C65, name.c_str(), CURRENT_LINE);
        return false;
    }
    int list;
    if (!search_paramlist_names(listname, &list)) {
        report(Diag::C64, name.c_str(), CURRENT_LINE);
        return false;
    }
    auto &level = current_dollarwords[nestlevel];
    if (!search_dollarword_names(name, nestlevel)) {
        if (!check_room(level.size(), MAX_LEVEL_DOLLARWORDS, Diag::C45, name, CURRENT_LINE))
            return false;
        level.push_back({name, list});
    }
    return bind_globally(name, list);
}

bool define_dollarwords(const std::vector<std::string> &names, const std::string &listname,
                        int nestlevel)
{
    // An unknown list gives false with no report, and none of the names is bound.
    if (!search_paramlist_names(listname))
        return false;
    bool ok = true;
    for (const auto &name : names)
        ok = define_dollarword(name, listname, nestlevel) && ok;
    return ok;
}

bool check_dollarword(const std::string &name, int nestlevel)
{
    // Searched from nestlevel outward to level 0, so names of enclosing levels count.
    if (search_current_dollarword_names(name, nestlevel))
        return true;
    report(Diag::C50, name.c_str(), CURRENT_LINE);
    return false;
}

void reset_dollarwords(int current_level)
{
    // A level out of range is ignored.
    if (current_level >= 0 && current_level < COMMAND_LEVELS)
        current_dollarwords[current_level].clear();
}

bool check_dollarwords()
{
    return true;
}

bool search_sortword_names(const std::string &name, int *index)
{
    return search_by_name(sortwords, name, index);
}

bool search_paramlist_names(const std::string &name, int *index)
{
    return search_by_name(paramlists, name, index);
}

bool search_current_dollarword_names(const std::string &name, int nestlevel, int *level)
{
    // A level above the last is clamped to it; a negative level searches nothing and gives false.
    if (nestlevel >= COMMAND_LEVELS)
        nestlevel = COMMAND_LEVELS - 1;
    for (int l = nestlevel; l >= 0; l--)
        if (search_dollarword_names(name, l)) {
            if (level)
                *level = l;
            return true;
        }
    return false;
}

bool search_dollarword_names(const std::string &name, int level)
{
    if (level < 0 || level >= COMMAND_LEVELS)
        return false;
    for (const auto &binding : current_dollarwords[level])
        if (binding.name == name)
            return true;
    return false;
}

bool search_all_dollarword_names(const std::string &name, int *index)
{
    return search_by_name(all_dollarwords, name, index);
}

const std::vector<sortwordtable> &inquire_sortwords() { return sortwords; }
const std::vector<paramlisttable> &inquire_paramlists() { return paramlists; }
const std::vector<dollarwordtable> &inquire_dollarwords() { return all_dollarwords; }
