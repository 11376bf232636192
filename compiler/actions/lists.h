// List operations of the generated program.
#ifndef TARVIK_ACTIONS_LISTS_H
#define TARVIK_ACTIONS_LISTS_H

#include <string>
#include <utility>
#include <vector>

// The numbers, in ascending order, cut into runs of consecutive numbers: first and last of each.
std::vector<std::pair<int, int>> consecutive_runs(const std::vector<int> &numbers);

// A list of the present groups of a group type whose numbers are given.
void do_createlist_group(const char *list, const char *group, const std::vector<int> &numbers);

// A list of the valid words among those given.
void do_createlist_words(const char *list, const std::vector<std::string> &words);

#endif
