// List operations of the generated program: CREATELIST, COPYLIST, INVALIDATE and GROUPFILTER
// (lists.cpp); EXTRACT, LOOPEXTRACT and ORDER (extract.cpp).
#ifndef TARVIK_ACTIONS_LISTS_H
#define TARVIK_ACTIONS_LISTS_H

#include <string>
#include <utility>
#include <vector>

constexpr int LIST_CAPACITY = 256;   // list elements after the count

// The numbers, in ascending order, cut into runs of consecutive numbers: first and last of each.
std::vector<std::pair<int, int>> consecutive_runs(const std::vector<int> &numbers);
// The C test that the group number j lies in one such run.
std::string run_test(const std::pair<int, int> &run);
// A loop over the groups present in the event, j the number of each; opened and closed by these.
void open_group_scan();
void close_group_scan();

// A list of the present groups of a group type whose numbers are given.
void do_createlist_group(const char *list, const char *group, const std::vector<int> &numbers);
// A list of the items named, group by group (parallel vectors), of the groups present.
void do_createlist_itemptrs(const char *list, const std::vector<std::string> &groups,
                            const std::vector<std::string> &items);
// A list of the valid words among those given.
void do_createlist_words(const char *list, const std::vector<std::string> &words);
void do_copylist(const char *from, const char *to);
// A group by number, or (dollarname not empty) the group a $-name is bound to.
void do_invalidate(const std::string &dollarname, int groupno);
// Removes from every present group of a group list the records of `varlen` words after
// `fixedlen` fixed words whose word `subitem` lies (passes 0) or does not lie (passes 1) in lo..hi.
void do_groupfilter(const char *list, int fixedlen, int varlen, int subitem, int passes, const char *lolim,
                    const char *hilim);

// EXTRACT and LOOPEXTRACT: `item` is the item of a group list or "" for word and item-pointer
// lists; type 0 targets words, 1 $-names; ordering 1 ascending, -1 descending, 0 none.
void do_extract(const std::string &list, const std::string &item, const std::vector<std::string> &params,
                int type, int ordering);
void do_loopextract(const std::string &list, const std::string &item, const std::vector<std::string> &params,
                    int type, int ordering);
void do_loopextract_end();
void do_order(const std::vector<std::string> &params, int ordering);

#endif
