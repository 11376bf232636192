// The loop over the elements of a parameter list that list tests and list channels open.
#ifndef TARVIK_ACTIONS_LIST_LOOPS_H
#define TARVIK_ACTIONS_LIST_LOOPS_H

#include <string>

// What an axis stands for: an expression in a temporary, or a list by the type the tables
// give it (a word list, one made from another list, an item-pointer list, a group list), or a
// group list read through one of its items.
enum class ListKind { Expression, Words, FromList, Items, Group, GroupItem };

struct ListAxis {
    std::string name;
    ListKind kind = ListKind::Expression;
    std::string item;
    std::string group;     // the group of a group list
    std::string dname;     // the $-name bound to the current group, or ""
    bool is_list() const { return kind != ListKind::Expression; }
    bool is_group_list() const { return kind == ListKind::GroupItem || kind == ListKind::Group; }
    bool is_word_list() const { return kind == ListKind::Words || kind == ListKind::FromList; }
};

// The loop variable of dimension d (1 to 3) at the current nesting level.
std::string loop_name(const std::string &list, int dimension);
// The value a list element gives: "->data" of word lists, the item of group lists.
std::string list_value(const ListAxis &axis, int dimension);
// Opens the loop over the valid elements, or the invalid ones (two braces); newlist builds a
// list of the other elements.
void start_list_loop(const ListAxis &axis, int dimension, const std::string &newlist, bool invalid = false);
// Closes the loop, and the braces its test opened (loop_open_brackets).
void end_list_loop();

#endif
