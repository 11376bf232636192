// The loop over the elements of a parameter list that list tests and list channels open.
#ifndef TARVIK_ACTIONS_LIST_LOOPS_H
#define TARVIK_ACTIONS_LIST_LOOPS_H

#include <string>

// How a list is used: its type code (2 word list, 3 item-pointer list, 0 a word list made
// from another list), or -1 with the item of a group list.
struct ListAxis {
    std::string name;
    int code = 1;          // 1: not a list but an expression in a temporary
    std::string item;
    std::string dname;     // the $-name bound to the current group, or ""
    bool is_list() const { return code != 1; }
    bool is_group_list() const { return code == -1 || code == 4; }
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
