// List operations of the generated program: the lists that CREATELIST fills for every event.
// Element 0 of a list holds the count, elements 1 to 256 the references.
#include "actions/lists.h"

#include <utility>

#include "actions/emit.h"

namespace {

constexpr int LIST_CAPACITY = 256;   // elements after the count

} // namespace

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
    code_line("i=1;");
    code_open("while(i <= groups_found[0]) {");
    code_line("j=groups_found[i];");
    for (const auto &[first, last] : consecutive_runs(numbers)) {
        if (first == last) {
            code_line("if(j == %d && groups[j] && n < %d) %s[++n]= (struct %s_struct *) &groups[j];", first,
                      LIST_CAPACITY, list, group);
        } else {
            code_line("if(j >= %d && j <= %d && groups[j] && n < %d)", first, last, LIST_CAPACITY);
            code_line("   %s[++n]= (struct %s_struct *) &groups[j];", list, group);
        }
    }
    code_line("i++;");
    code_close();
    code_line("%s[0] = (struct %s_struct *) n;", list, group);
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
