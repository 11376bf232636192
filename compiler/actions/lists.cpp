// List operations of the generated program: the lists that CREATELIST and COPYLIST fill for
// every event, INVALIDATE and GROUPFILTER. Element 0 of a list holds the count, elements 1 to
// 256 the references.
#include "actions/lists.h"

#include <algorithm>
#include <utility>

#include "actions/emit.h"
#include "actions/list_loops.h"
#include "semantics/formats.h"
#include "semantics/names.h"
#include "semantics/sortwords.h"

namespace {

// The header of a group block is one word below group 256 and two words from there on; a
// group's numbers all lie on one side.
int header_words(const std::string &group)
{
    std::vector<int> numbers;
    inquire_groupnumbers(group, &numbers);
    return !numbers.empty() && numbers.front() >= SHORT_GROUP_LIMIT ? 2 : 1;
}

} // namespace

std::string run_test(const std::pair<int, int> &run)
{
    if (run.first == run.second)
        return "j == " + std::to_string(run.first);
    return "j >= " + std::to_string(run.first) + " && j <= " + std::to_string(run.second);
}

void open_group_scan()
{
    code_line("i=1;");
    code_open("while(i <= groups_found[0]) {");
    code_line("j=groups_found[i];");
}

void close_group_scan()
{
    code_line("i++;");
    code_close();
}

std::vector<std::pair<int, int>> consecutive_runs(const std::vector<int> &numbers)
{
    std::vector<std::pair<int, int>> runs;
    for (int n : numbers) {
        if (!runs.empty() && n == runs.back().second + 1)
            runs.back().second = n;
        else
            runs.emplace_back(n, n);
    }
    return runs;
}

// A group list holds the address of each present group's slot in groups[], in event order, so
// that a group invalidated later reads as absent. A group with more numbers than the list holds
// fills the list and no more.
void do_createlist_group(const char *list, const char *group, const std::vector<int> &numbers)
{
    emit(code_file, "/* +++ CREATELIST list=%s group=%s */\n", list, group);
    code_line("n=0;");
    open_group_scan();
    for (const auto &run : consecutive_runs(numbers)) {
        if (run.first == run.second) {
            code_line("if(%s && groups[j] && n < %d) %s[++n]= (struct %s_struct *) &groups[j];",
                      run_test(run).c_str(), LIST_CAPACITY, list, group);
        } else {
            code_line("if(%s && groups[j] && n < %d)", run_test(run).c_str(), LIST_CAPACITY);
            code_line("   %s[++n]= (struct %s_struct *) &groups[j];", list, group);
        }
    }
    close_group_scan();
    code_line("%s[0] = (struct %s_struct *) n;", list, group);
}

// Each element addresses the 16-bit word of the block that holds the item: the header's words,
// then the item's word. The list's data field is as wide as its narrowest item.
void do_createlist_itemptrs(const char *list, const std::vector<std::string> &groups,
                            const std::vector<std::string> &items)
{
    emit(code_file, "/* +++ CREATELIST list=%s itemptr-list */\n", list);
    code_line("n=0;");
    open_group_scan();
    int datalen = 16;
    for (std::size_t k = 0; k < groups.size() && k < items.size(); k++) {
        const std::string &group = groups[k];
        std::vector<int> numbers;
        inquire_groupnumbers(group, &numbers);
        int word = inquire_struct_offset(group, items[k]) + header_words(group) - 1;
        datalen = std::min(datalen, inquire_item_bitlength(group, items[k]));
        for (const auto &run : consecutive_runs(numbers))
            code_line("if(%s && groups[j] && n < %d) %s[++n]=(struct %s_iptrstruct *) ((char *)groups[j] + %d);  "
                      "/* %s */",
                      run_test(run).c_str(), LIST_CAPACITY, list, list, 2 * word, items[k].c_str());
    }
    close_group_scan();
    code_line("%s[0] = (struct %s_iptrstruct *) n;", list, list);
    emit(data_file, "#define %s_iptr_datalen %d\n ", list, datalen);
}

// Only the words that are valid in this event enter; a list from words has at most 64 of them.
void do_createlist_words(const char *list, const std::vector<std::string> &words)
{
    emit(code_file, "/* +++ CREATELIST list=%s wordlist */\n", list);
    code_line("n=0;");
    for (const std::string &word : words)
        code_line("if(%s) %s[++n] = %s;", word.c_str(), list, word.c_str());
    code_line("%s[0]=(struct wordstruct *)n;", list);
}

// An item-pointer list's element type is its own, so the copy's elements are converted through
// void * and the copy takes the source's data width.
void do_copylist(const char *from, const char *to)
{
    std::string group;
    int code = -1;
    inquire_list(from, &group, &code);
    if (group.empty() && code == LIST_ITEMS)
        emit(data_file, "#define %s_iptr_datalen %s_iptr_datalen\n", to, from);
    emit(code_file, "/* +++ CREATELIST Copy list=%s to list %s */\n", from, to);
    code_line("n= (int)%s[0];", from);
    code_line("while(n) {");
    code_line("  %s[n] = (void *) %s[n];", to, from);
    code_line("  n--;");
    code_line("  }");
    code_line("%s[0] = (void *) %s[0];", to, from);
}

void do_invalidate(const std::string &dollarname, int groupno)
{
    if (dollarname.empty()) {
        emit(code_file, "/* +++ INVALIDATE group %d */\n", groupno);
        code_line("groups[%d]=(int *)0;", groupno);
        return;
    }
    const std::string name = dollarname[0] == '$' ? dollarname.substr(1) : dollarname;
    emit(code_file, "/* +++ INVALIDATE group %s */\n", name.c_str());
    // the $-name may be unbound, or bound to a group already gone
    code_line("if(_%s && *_%s) groups[(*_%s)->group]=(int *)0;", name.c_str(), name.c_str(), name.c_str());
    std::string group;
    inquire_dollarword(dollarname, &group);
    code_line("_%s=(struct %s_struct **)0;", name.c_str(), group.c_str());
}

// The records after the fixed words are keyed by the low 13 bits of their word `subitem`. A
// record that fails is removed by moving the later records down over it. Only whole records
// are read; the words after the last record kept, a part record at the end among them, are
// cleared and no longer counted. A block shorter than its fixed part is left alone.
void do_groupfilter(const char *list, int fixedlen, int varlen, int subitem, int passes, const char *lolim,
                    const char *hilim)
{
    std::string group;
    int code = -1;
    inquire_list(list, &group, &code);
    emit(code_file, "/* +++ GROUP-FILTER with group-list %s  */\n", list);
    code_line("%s_%u;", lolim, expr_defines_count);
    code_line("%s_%u;", hilim, expr_defines_count);
    nesting++;
    maxnesting = std::max(maxnesting, nesting);
    maxloopnesting = std::max(maxloopnesting, 3);
    ListAxis axis{list, ListKind::Group, "", group, ""};
    start_list_loop(axis, 1, "");
    const std::string var = loop_name(list, 1);
    const unsigned d = static_cast<unsigned>(nesting);
    code_line("i=%s->itemcount-%d;", var.c_str(), fixedlen);
    code_line("if(i < 0) continue;");
    code_line("j=%d;", fixedlen);
    code_line("n=i-(i%%%d);", varlen);
    code_line("shortptr= ((short *) %s)+%d+%d;", var.c_str(), fixedlen, header_words(group));
    code_open("for(iloop2_%u=0; iloop2_%u < n; iloop2_%u +=%d) {", d, d, d, varlen);
    code_line("m=(shortptr[iloop2_%u+%d] & 0x1fff);", d, subitem);
    if (passes)
        code_open("if((m < %s) || (m > %s)) {", lolim, hilim);
    else
        code_open("if((m >= %s) && (m <= %s)) {", lolim, hilim);
    code_open("for(iloop3_%u=iloop2_%u; iloop3_%u+%d < n; iloop3_%u +=%d) {", d, d, d, varlen, d, varlen);
    for (int k = 0; k < varlen; k++)
        code_line("shortptr[iloop3_%u+%d]=shortptr[iloop3_%u+%d+%d];", d, k, d, k, varlen);
    code_close();
    code_line("iloop2_%u -= %d;", d, varlen);
    code_line("n -= %d;", varlen);
    code_close();
    code_open("else {");
    code_line("j +=%d;", varlen);
    code_close();
    code_close();
    code_line("for(iloop2_%u=n; iloop2_%u < i; iloop2_%u++) shortptr[iloop2_%u]=0;", d, d, d, d);
    code_open("if(!j) {");
    code_line("groups[%s->group]=(int *)0;", var.c_str());
    code_close();
    code_line("%s->itemcount = j;", var.c_str());
    code_close();
    code_close();
    nesting--;
    expr_defines_count++;
}
