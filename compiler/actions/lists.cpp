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
    emit(code_file, "%.*s n=0;\n", indent, blanks);
    emit(code_file, "%.*s i=1;\n", indent, blanks);
    emit(code_file, "%.*s while(i <= groups_found[0]) {\n", indent, blanks);
    indent++;
    emit(code_file, "%.*s j=groups_found[i];\n", indent, blanks);
    for (const auto &[first, last] : consecutive_runs(numbers)) {
        if (first == last) {
            emit(code_file, "%.*s if(j == %d && groups[j] && n < %d) %s[++n]= (struct %s_struct *) &groups[j];\n",
                 indent, blanks, first, LIST_CAPACITY, list, group);
        } else {
            emit(code_file, "%.*s if(j >= %d && j <= %d && groups[j] && n < %d)\n", indent, blanks, first, last,
                 LIST_CAPACITY);
            emit(code_file, "%.*s    %s[++n]= (struct %s_struct *) &groups[j];\n", indent, blanks, list, group);
        }
    }
    emit(code_file, "%.*s i++;\n", indent, blanks);
    emit(code_file, "%.*s }\n", indent, blanks);
    indent--;
    emit(code_file, "%.*s %s[0] = (struct %s_struct *) n;\n", indent, blanks, list, group);
}

// Only the words that are valid in this event enter; a list from words has at most 64 of them.
void do_createlist_words(const char *list, const std::vector<std::string> &words)
{
    emit(code_file, "/* +++ CREATELIST list=%s wordlist */\n", list);
    emit(code_file, "%.*s n=0;\n", indent, blanks);
    for (const std::string &word : words)
        emit(code_file, "%.*s if(%s) %s[++n] = %s;\n", indent, blanks, word.c_str(), list, word.c_str());
    emit(code_file, "%.*s %s[0]=(struct wordstruct *)n;\n", indent, blanks, list);
}
