// Sortwords, parameter lists and $-names.
#ifndef TARVIK_SEMANTICS_SORTWORDS_H
#define TARVIK_SEMANTICS_SORTWORDS_H

#include <string>
#include <vector>

#include "semantics/limits.h"

// The seven predefined words of init_sortwords take 16384 to 16390.
constexpr int FIRST_AUTO_ADDRESS = 16384;   // automatic addresses start above the event words

// The codes stored in sortwordtable::type; get_param_or_sortword reports -1 for a single parameter
// beside these.
enum SortwordType { SW_WORD = 0, SW_LONG = 1, SW_FLOAT = 2, SW_LONGLONG = 11 };
// check_createlist enters a list as LIST_FROM_LIST and changes it to LIST_WORDS or LIST_GROUP from
// its members; CREATELIST with g.item members gives LIST_ITEMS; copies keep the type of their
// source.
enum ListType { LIST_FROM_LIST = 0, LIST_WORDS = 2, LIST_ITEMS = 3, LIST_GROUP = 4 };

// defined_flag is 0 while a word has only been used with usage 0; address is explicit or automatic
// from FIRST_AUTO_ADDRESS; i and f hold the initial value in integer and float form, and initflag
// says whether it was given.
struct sortwordtable {
    std::string name;
    int type;
    int defined_flag;
    int address;
    int initflag;
    int i;
    float f;
};

// type holds a ListType code.
struct paramlisttable {
    std::string name;
    int grouptype;      // index of the group, -1 for none
    int type;
};

// grouptype is the group shared by every list the name is bound to; paramlists holds indexes into
// the list table, each at most once.
struct dollarwordtable {
    std::string name;
    int grouptype;
    std::vector<int> paramlists;
};

// Empties the tables and defines the predefined sortwords.
void init_sortwords();

bool def_sortword(const std::string &name, int type, int init, int initval, int address);
bool def_float(const std::string &name, int init, float initval);
bool declare_sortword(const std::string &name, int usage);
bool declare_sortwords(const std::vector<std::string> &names, int usage);
bool check_wordlist(const std::vector<std::string> &words);
bool get_param_or_sortword(const std::string &name, int *type);
bool is_sortword_defined(const std::string &name);
bool check_sortwords();

// Returns 0 when the list was entered with no error, else -1; *numbers is read only when the
// single member is a group parameter.
int check_createlist(const std::string &listname, const std::vector<std::string> &members,
                     std::vector<int> *numbers);
// CREATELIST list FROM g.item ...: enters the item-pointer list and splits each member into
// its group and item.
bool check_createlist_items(const std::string &listname, const std::vector<std::string> &members,
                            std::vector<std::string> *groups, std::vector<std::string> *items);
// Returns 0 or -1; the target list takes the type and group of the source.
int check_copylist(const std::string &source, const std::string &target);
bool check_newlist(const std::string &newlist, const std::string &assoclist, int error_line);
bool check_group_paramlist_name(const std::string &name);
bool check_dollarlist(const std::string &listname, const std::vector<std::string> &dollarnames,
                      int nestlevel);
bool define_dollarword(const std::string &name, const std::string &listname, int nestlevel);
bool define_dollarwords(const std::vector<std::string> &names, const std::string &listname,
                        int nestlevel);
bool check_dollarword(const std::string &name, int nestlevel);
void reset_dollarwords(int current_level);
bool check_dollarwords();

bool search_sortword_names(const std::string &name, int *index = nullptr);
bool search_paramlist_names(const std::string &name, int *index = nullptr);
// When found, *level receives the level that holds the name, searching from nestlevel down to 0.
bool search_current_dollarword_names(const std::string &name, int nestlevel, int *level = nullptr);
bool search_dollarword_names(const std::string &name, int level);
bool search_all_dollarword_names(const std::string &name, int *index = nullptr);

const std::vector<sortwordtable> &inquire_sortwords();
const std::vector<paramlisttable> &inquire_paramlists();
const std::vector<dollarwordtable> &inquire_dollarwords();

#endif
