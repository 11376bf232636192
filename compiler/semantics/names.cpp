// Name checks and name resolution over the format, sortword, list and $-name tables.
#include "semantics/names.h"
#include "semantics/routines.h"

#include <cctype>
#include <cstdlib>

#include "diagnostics.h"
#include "semantics/formats.h"
#include "semantics/sortwords.h"

namespace {

// The scope used whenever no command scope has been set, or a null one was passed.
const CommandScope outermost;
// Not owned: the CommandScope passed to set_command_scope must stay alive until another one
// replaces it.
const CommandScope *scope = &outermost;

// A compound name cut at its first "[", "]" and ".".
struct NameParts {
    std::string before_bracket;
    std::string number_text;
    std::string after_bracket;   // the text after "]"
    // False for "[]": the three strings are filled, but nothing between the brackets counts as a
    // number.
    bool bracketed = false;      // "[" and a later "]" with text between
};

// "G[3].E" gives "G", "3", ".E"; with no "[", or no "]" after it, every field stays empty and
// bracketed false.
NameParts split_brackets(const std::string &name)
{
    NameParts parts;
    std::size_t open = name.find('[');
    if (open == std::string::npos)
        return parts;
    std::size_t close = name.find(']', open + 1);
    if (close == std::string::npos)
        return parts;
    parts.before_bracket = name.substr(0, open);
    parts.number_text = name.substr(open + 1, close - open - 1);
    parts.after_bracket = name.substr(close + 1);
    parts.bracketed = close > open + 1;
    return parts;
}

// Base 10; text that is not a number gives 0, and digits followed by other text give just the
// digits: "3x" is 3.
int bracket_number(const std::string &text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

int group_index(const std::string &name)
{
    int index;
    return search_group_param_names(name, &index) ? index : -1;
}

int item_position(int group, const std::string &item)
{
    const auto &names = group_entry(group).itemnames;
    for (std::size_t i = 0; i < names.size(); i++)
        if (names[i] == item)
            return static_cast<int>(i);
    return -1;
}

// The group >= 0 test is needed because group_of_number returns -1 for a number no group owns,
// which would otherwise equal a group index of -1.
bool owns_number(int group, int number)
{
    return group_of_number(number) == group && group >= 0;
}

// The group index of the lists a $-name visible here is bound to, or -1.
int dollar_group(const std::string &name)
{
    int index;
    // The $-name must be both visible at the current command level and present in the run's table;
    // its entry's grouptype is the answer.
    if (!search_current_dollarword_names(name, scope->command_level) ||
        !search_all_dollarword_names(name, &index))
        return -1;
    return inquire_dollarwords()[static_cast<std::size_t>(index)].grouptype;
}

const paramlisttable *find_list(const std::string &name)
{
    int index;
    if (!search_paramlist_names(name, &index))
        return nullptr;
    return &inquire_paramlists()[static_cast<std::size_t>(index)];
}

void unresolved(Variable *v)
{
    *v = Variable{};
}

// Step 1 of the resolver: 1 for a number, 0 for no number, -1 for a malformed one.
int read_number(const std::string &s, Variable *v)
{
    std::size_t n = s.size(), i = 0;
    // A first character other than a sign, a dot or a digit means "not a number", so the name goes
    // on to the later steps.
    if (n == 0 || !(s[0] == '+' || s[0] == '-' || s[0] == '.' || std::isdigit(static_cast<unsigned char>(s[0]))))
        return 0;
    auto digit = [&](std::size_t k) { return k < n && std::isdigit(static_cast<unsigned char>(s[k])); };
    if (s[0] == '+' || s[0] == '-')
        i++;
    std::size_t start = i;
    while (digit(i))
        i++;
    bool digits = i > start;
    // All digits is an integer: "12" gives 12; "12abc" fails every test below and returns 0, so it
    // is looked up as a name.
    if (digits && i == n) {
        v->type = KIND_INTEGER;
        v->ival = static_cast<int>(std::strtoll(s.c_str(), nullptr, 10));
        return 1;
    }
    std::size_t j = i;
    if (j < n && s[j] == '.')
        j++;
    bool exponent_next = j == n || s[j] == 'e' || s[j] == 'E';
    // A dot with no digit after it is accepted only after integer digits: "3." and "3e2" are
    // reals, a lone "." is not a number.
    if (!digit(j) && !(digits && exponent_next))
        return 0;
    while (digit(j))
        j++;
    if (j < n && (s[j] == 'e' || s[j] == 'E')) {
        j++;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            j++;
        while (digit(j))
            j++;
    }
    // Anything left after the number makes it malformed: "1.5x" returns -1 and stops the resolver.
    if (j != n)
        return -1;
    v->type = KIND_REAL;
    v->fval = static_cast<float>(std::strtod(s.c_str(), nullptr));
    return 1;
}

// Step 2: 1 resolved, 0 go on, -1 unresolved.
int read_bracket_form(const std::string &name, Variable *v)
{
    NameParts parts = split_brackets(name);
    if (!parts.bracketed)
        return 0;
    int number = bracket_number(parts.number_text);
    int group = group_index(parts.before_bracket);
    // A group that does not own the number lets the later steps try the name; a head that is not a
    // group gives no owner check.
    if (group >= 0 && !owns_number(group, number))
        return 0;
    // Nothing after "]" is a bare bracket form even for an unknown head: "X[4]" gives number 4.
    if (parts.after_bracket.empty()) {
        v->type = KIND_BRACKET;
        v->ival = number;
        v->address = 0;
        return 1;
    }
    // Text after "]" that does not start with "." is unresolved, ending the search.
    if (parts.after_bracket[0] != '.')
        return -1;
    if (group < 0)
        return 0;
    int p = item_position(group, parts.after_bracket.substr(1));
    if (p < 0)
        return 0;
    v->type = KIND_NUMBERED_ITEM;
    v->ival = number;
    // The item's position and the group number are packed together: position 2 of number 17 gives
    // 2 * 256 + 17 = 529.
    v->address = p * 256 + number;
    return 1;
}

// Tried in order, first match wins: single parameter, dummy argument, sortword, IRANDOM or RANDOM,
// then any $-name of the run.
bool read_plain_name(const std::string &name, Variable *v)
{
    int address;
    if (inquire_adc(name, &address)) {
        *v = Variable{KIND_SINGLE, address, 0, 0, 0.0f};
        return true;
    }
    Variable word;
    int dummy_type;
    if (search_dummy_arg_names(name, &dummy_type)) {
        // a dummy argument is of the type of the word its routine is called with
        inquire_sortword(name, &word);
        // The +3 is the same offset inquire_sortword adds to a sortword's type, so dummies and
        // sortwords share one kind numbering.
        word.type = dummy_type + 3;
        *v = word;
        return true;
    }
    if (inquire_sortword(name, &word)) {
        *v = word;
        return true;
    }
    std::string upper = name;
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Compared in upper case, so "random" and "Random" match as well.
    if (upper == "IRANDOM" || upper == "RANDOM") {
        v->type = upper == "IRANDOM" ? KIND_IRANDOM : KIND_RANDOM;
        return true;
    }
    // Any $-name of the run matches here, without the level check that dollar_group makes.
    if (search_all_dollarword_names(name)) {
        v->type = KIND_DOLLAR;
        v->address = 0;
        return true;
    }
    return false;
}

// Step 7: 1 resolved, 0 go on, -1 unresolved.
int read_dotted_name(const std::string &name, Variable *v)
{
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return 0;
    std::string head = name.substr(0, dot), item = name.substr(dot + 1);
    int group = group_index(head);
    if (group >= 0) {
        const auto &numbers = group_entry(group).groupnumbers;
        // A group with more than one number, or none, cannot be named without a bracket, so "G.E"
        // is unresolved for it.
        if (numbers.size() != 1)
            return -1;
        int p = item_position(group, item);
        if (p < 0)
            return 0;
        v->type = KIND_GROUP_ITEM;
        v->ival = numbers[0];
        // Packed as in the bracket form, with the group's only number.
        v->address = p * 256 + numbers[0];
        return 1;
    }
    int dgroup = dollar_group(head);
    // A $-name item needs the $-name visible at this level and bound to lists of a group that has
    // the item.
    if (dgroup >= 0 && item_position(dgroup, item) >= 0) {
        v->type = KIND_DOLLAR_ITEM;
        return 1;
    }
    return 0;
}

// A bare list name, or "list.item" where the list is bound to a group that has the item.
bool read_list_name(const std::string &name)
{
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return find_list(name) != nullptr;
    const paramlisttable *list = find_list(name.substr(0, dot));
    return list && list->grouptype >= 0 && item_position(list->grouptype, name.substr(dot + 1)) >= 0;
}

// C79: the list is already looped over by an enclosing IF or LOOPIF level.
bool looped_already(const std::string &list, int error_line)
{
    // Levels 0 to the current IF level are checked, never past MAX_IF_LEVELS - 1.
    for (int level = 0; level <= scope->if_level && level < MAX_IF_LEVELS; level++)
        if (scope->if_lists[level].looplistx == list || scope->if_lists[level].looplisty == list) {
            report(Diag::C79, list.c_str(), error_line);
            return true;
        }
    return false;
}

} // namespace

void set_command_scope(const CommandScope *command_scope)
{
    scope = command_scope != nullptr ? command_scope : &outermost;
}

int current_command_level()
{
    return scope->command_level;
}

// Steps run in a fixed order and a step's -1 ends the search at once; on any failure *v is reset
// to its default.
bool inquire_variable(const std::string &name, Variable *v)
{
    int outcome = read_number(name, v);
    if (outcome == 0)
        outcome = read_bracket_form(name, v);
    if (outcome == 0 && read_plain_name(name, v))
        outcome = 1;
    if (outcome == 0)
        outcome = read_dotted_name(name, v);
    if (outcome == 0 && read_list_name(name)) {
        v->type = KIND_LIST;
        outcome = 1;
    }
    if (outcome != 1) {
        unresolved(v);
        return false;
    }
    return true;
}

int inquire_item_nbits(const std::string &name)
{
    NameParts parts = split_brackets(name);
    // A bracket form whose number the group does not own is not answered here and falls through to
    // the dotted lookup below.
    if (parts.bracketed && !parts.after_bracket.empty() && parts.after_bracket[0] == '.') {
        int group = group_index(parts.before_bracket);
        if (group < 0)
            return -1;
        if (owns_number(group, bracket_number(parts.number_text))) {
            int p = item_position(group, parts.after_bracket.substr(1));
            return p < 0 ? -1 : group_entry(group).nitembits[static_cast<std::size_t>(p)];
        }
    }
    std::size_t dot = name.find('.');
    if (dot == std::string::npos)
        return -1;
    std::string head = name.substr(0, dot), item = name.substr(dot + 1);
    int group = group_index(head);
    // As in read_dotted_name, a dotted group name needs exactly one group number.
    if (group >= 0 && group_entry(group).groupnumbers.size() != 1)
        return -1;
    // A head that is no group may be a $-name, whose bound group supplies the item.
    if (group < 0)
        group = dollar_group(head);
    if (group < 0)
        return -1;
    int p = item_position(group, item);
    return p < 0 ? -1 : group_entry(group).nitembits[static_cast<std::size_t>(p)];
}

bool inquire_sortword(const std::string &name, Variable *v)
{
    int index;
    if (!search_sortword_names(name, &index)) {
        *v = Variable{};
        return false;
    }
    const sortwordtable &word = inquire_sortwords()[static_cast<std::size_t>(index)];
    *v = Variable{word.type + 3, word.address, word.initflag, word.i, word.f};
    return true;
}

bool inquire_dollarword(const std::string &name, std::string *groupname)
{
    int index;
    // Cleared first, so a $-name not bound to a group returns true with an empty group name.
    groupname->clear();
    if (!search_all_dollarword_names(name, &index))
        return false;
    int group = inquire_dollarwords()[static_cast<std::size_t>(index)].grouptype;
    if (group >= 0)
        *groupname = group_entry(group).name;
    return true;
}

bool inquire_list(const std::string &name, std::string *groupname, int *code)
{
    // A group-bound list answers with its group name and code 0; any other list with its type and
    // an empty name.
    groupname->clear();
    *code = 0;
    const paramlisttable *list = find_list(name);
    if (!list)
        return false;
    if (list->grouptype >= 0)
        *groupname = group_entry(list->grouptype).name;
    else
        *code = list->type;
    return true;
}

std::vector<std::string> inquire_listnames()
{
    std::vector<std::string> names;
    for (const auto &list : inquire_paramlists())
        names.push_back(list.name);
    return names;
}

// C44 without a dot; an unknown group gives C23, plus C25 when the tail is no item name anywhere.
bool check_group_dot_item_name(const std::string &name, std::string *group, std::string *item)
{
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        report(Diag::C44, name.c_str(), statement_line());
        return false;
    }
    std::string head = name.substr(0, dot), tail = name.substr(dot + 1);
    int g = group_index(head);
    if (g < 0) {
        report(Diag::C23, name.c_str(), statement_line());
        if (!search_item_names(tail))
            report(Diag::C25, tail.c_str(), statement_line());
        return false;
    }
    if (item_position(g, tail) < 0) {
        report(Diag::C25, tail.c_str(), statement_line());
        return false;
    }
    *group = head;
    *item = tail;
    return true;
}

bool check_group_item_name(const std::string &name, std::string *group, std::string *item)
{
    std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        int g = group_index(name.substr(0, dot));
        // C26 for a group with several numbers is reported, but the result still comes from the
        // dotted check alone.
        if (g >= 0 && group_entry(g).groupnumbers.size() > 1)
            report(Diag::C26, name.substr(0, dot).c_str(), statement_line());
    }
    return check_group_dot_item_name(name, group, item);
}

bool check_group_num_item_name(const std::string &name)
{
    std::size_t open = name.find('['), close = std::string::npos;
    if (open != std::string::npos)
        close = name.find(']', open + 1);
    // The name must have "[", a later "]", and "." right after it, else C44.
    if (close == std::string::npos || close + 1 >= name.size() || name[close + 1] != '.') {
        report(Diag::C44, name.c_str(), statement_line());
        return false;
    }
    // Empty brackets are accepted here with no group, number or item check.
    if (close == open + 1)
        return true;
    std::string head = name.substr(0, open), item = name.substr(close + 2);
    int number = bracket_number(name.substr(open + 1, close - open - 1));
    int g = group_index(head);
    if (g < 0) {
        report(Diag::C23, name.c_str(), statement_line());
        if (group_of_number(number) < 0)
            report(Diag::C24, std::to_string(number).c_str(), statement_line());
        if (!search_item_names(item))
            report(Diag::C25, item.c_str(), statement_line());
        return false;
    }
    // The owner and the item are both checked so that both problems are reported in one pass.
    bool ok = true;
    if (!owns_number(g, number)) {
        report(Diag::C21, head.c_str(), statement_line());
        ok = false;
    }
    if (item_position(g, item) < 0) {
        report(Diag::C25, item.c_str(), statement_line());
        ok = false;
    }
    return ok;
}

bool check_dollar_item_name(const std::string &name, std::string *dollar, std::string *item)
{
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        report(Diag::C44, name.c_str(), statement_line());
        return false;
    }
    std::string head = name.substr(0, dot), tail = name.substr(dot + 1);
    if (!search_current_dollarword_names(head, scope->command_level)) {
        report(Diag::C50, head.c_str(), statement_line());
        return false;
    }
    int g = dollar_group(head);
    if (g < 0) {
        // A $-name visible at this level should always be bound to a group, so its absence is an
        // internal error, not a source diagnostic.
        sort_error("SORT BUG: group not found", head.c_str(), statement_line(), ERROR);
        return false;
    }
    if (item_position(g, tail) < 0) {
        report(Diag::C25, name.c_str(), statement_line());
        return false;
    }
    *dollar = head;
    *item = tail;
    return true;
}

bool check_paramlist_name(const std::string &name, ListUse *use, int error_line)
{
    *use = ListUse{};
    bool ok = true;
    std::size_t dot = name.find('.');
    if (dot == std::string::npos) {
        use->list = name;
        const paramlisttable *list = find_list(name);
        if (!list) {
            report(Diag::C10, name.c_str(), error_line);
            return false;
        }
        // A list bound to a group must be named with an item; C52 is reported but the list's code
        // is still filled in.
        if (list->grouptype >= 0) {
            report(Diag::C52, name.c_str(), error_line);
            ok = false;
        }
        use->code = list->type;
    } else {
        use->list = name.substr(0, dot);
        use->item = name.substr(dot + 1);
        const paramlisttable *list = find_list(use->list);
        if (!list) {
            report(Diag::C10, use->list.c_str(), error_line);
            ok = false;
        } else if (list->grouptype < 0) {
            report(Diag::C53, name.c_str(), error_line);
            ok = false;
        } else if (item_position(list->grouptype, use->item) < 0) {
            report(Diag::C25, use->item.c_str(), error_line);
            ok = false;
        }
    }
    // Only a name that passed is checked for an enclosing loop, and a C79 found there does not
    // change the result.
    if (ok)
        looped_already(use->list, error_line);
    return ok;
}

bool check_simple_paramlist_name(const std::string &name, ListUse *use, int error_line)
{
    *use = ListUse{name, "", -1};
    const paramlisttable *list = find_list(name);
    if (!list) {
        report(Diag::C10, name.c_str(), error_line);
        return false;
    }
    use->code = list->type;
    // Unlike check_paramlist_name, a list already looped over makes this check fail.
    return !looped_already(name, error_line);
}

int check_output_group_paramlist_name(const std::string &name, std::string *group, int error_line)
{
    const paramlisttable *list = find_list(name);
    if (!list) {
        report(Diag::C10, name.c_str(), error_line);
        return -1;
    }
    if (list->grouptype < 0) {
        report(Diag::C53, name.c_str(), error_line);
        return -1;
    }
    *group = group_entry(list->grouptype).name;
    return 0;
}

bool check_invalidate(const std::string &name, int groupno, int *number)
{
    *number = -1;
    // -2 selects a $-name; -1 asks for the group's only number; any other value is a group number
    // given in the source.
    if (groupno == -2) {
        *number = -2;
        if (!search_current_dollarword_names(name, scope->command_level)) {
            report(Diag::C50, name.c_str(), statement_line());
            return false;
        }
        if (dollar_group(name) < 0) {
            report(Diag::C51, name.c_str(), statement_line());
            return false;
        }
        return true;
    }
    int g = group_index(name);
    if (g < 0) {
        report(Diag::C23, name.c_str(), statement_line());
        return false;
    }
    bool ok = true;
    const auto &numbers = group_entry(g).groupnumbers;
    if (groupno == -1) {
        if (numbers.size() > 1) {
            report(Diag::C26, name.c_str(), statement_line());
            ok = false;
        }
        // For numbers {5} this gives 5; for {5, 6} C26 is reported and 5 is still used; with none,
        // -1.
        groupno = numbers.empty() ? -1 : numbers[0];
    }
    *number = groupno;
    if (!owns_number(g, groupno)) {
        report(Diag::C21, name.c_str(), statement_line());
        ok = false;
    }
    return ok;
}

bool check_item_name(const std::string &group, const std::string &item)
{
    int g = group_index(group);
    // An unknown group returns false without a diagnostic.
    if (g < 0)
        return false;
    if (item_position(g, item) >= 0)
        return true;
    report(Diag::C25, item.c_str(), statement_line());
    return false;
}

bool is_list_name(const std::string &name)
{
    // The part before the first dot, or the whole name when there is none.
    return find_list(name.substr(0, name.find('.'))) != nullptr;
}

bool is_group_name(const std::string &name)
{
    return group_index(name.substr(0, name.find('.'))) >= 0;
}

bool generalarg_name_OK(const std::string &name)
{
    // A name already registered as any kind of sort name is accepted as it is; otherwise it is
    // declared as a sortword.
    if (search_sort_names(name))
        return true;
    return declare_sortword(name, 0);
}
