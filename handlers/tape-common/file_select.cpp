// Choosing tape files by name, list, span and pattern. Pattern matching keeps a table of the
// (pattern, name) positions already tried, so a pattern of many stars ends quickly on any name.
#include "file_select.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct matcher {
    const char *p;
    const char *n;
    size_t plen;
    size_t nlen;
    std::vector<signed char> seen; // -1 not tried, else the answer
};

bool match_at(matcher &m, size_t pi, size_t ni);

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number of 1 to 9 digits in [from, to); -1 otherwise.
long number_of(const char *from, const char *to)
{
    if (to <= from || to - from > 9)
        return -1;
    long value = 0;
    for (const char *c = from; c < to; c++) {
        if (!is_digit(*c))
            return -1;
        value = value * 10 + (*c - '0');
    }
    return value;
}

// One alternative [a, b) of a bracket group at name position ni, the pattern going on at rest.
bool alternative(matcher &m, const char *a, const char *b, size_t ni, size_t rest)
{
    const char *dash = static_cast<const char *>(memchr(a, '-', static_cast<size_t>(b - a)));
    if (dash && dash - a == 1 && b - dash == 2) {
        // A range of characters, a-e.
        char c = m.n[ni];
        return ni < m.nlen && c >= a[0] && c <= dash[1] && match_at(m, rest, ni + 1);
    }
    long low = dash ? number_of(a, dash) : -1;
    long high = dash ? number_of(dash + 1, b) : -1;
    if (low >= 0 && high >= 0) {
        // A range of numbers, 8-10: the name's digits here, written without leading zeros.
        for (size_t k = 1; k <= 9 && ni + k <= m.nlen && is_digit(m.n[ni + k - 1]); k++) {
            long value = number_of(m.n + ni, m.n + ni + k);
            if ((k == 1 || m.n[ni] != '0') && value >= low && value <= high && match_at(m, rest, ni + k))
                return true;
        }
        return false;
    }
    size_t len = static_cast<size_t>(b - a);
    return ni + len <= m.nlen && memcmp(m.n + ni, a, len) == 0 && match_at(m, rest, ni + len);
}

// A bracket group at pi: true when one alternative followed by the rest matches.
bool bracket(matcher &m, size_t pi, size_t ni)
{
    const char *open = m.p + pi;
    const char *close = static_cast<const char *>(memchr(open, ']', m.plen - pi));
    if (!close) // no group: the bracket is an ordinary character
        return ni < m.nlen && m.n[ni] == '[' && match_at(m, pi + 1, ni + 1);
    size_t rest = static_cast<size_t>(close - m.p) + 1;
    for (const char *a = open + 1; a <= close;) {
        const char *b = a;
        while (b < close && *b != ',')
            b++;
        if (alternative(m, a, b, ni, rest))
            return true;
        a = b + 1;
    }
    return false;
}

bool match_uncached(matcher &m, size_t pi, size_t ni)
{
    if (pi == m.plen)
        return ni == m.nlen;
    char c = m.p[pi];
    if (c == '*') {
        for (size_t k = ni; k <= m.nlen; k++)
            if (match_at(m, pi + 1, k))
                return true;
        return false;
    }
    if (c == '[')
        return bracket(m, pi, ni);
    return ni < m.nlen && (c == '?' || c == m.n[ni]) && match_at(m, pi + 1, ni + 1);
}

bool match_at(matcher &m, size_t pi, size_t ni)
{
    signed char &known = m.seen[pi * (m.nlen + 1) + ni];
    if (known < 0)
        known = match_uncached(m, pi, ni) ? 1 : 0;
    return known == 1;
}

// The end of the list element that starts at from: the next "," or "-" outside a bracket group.
size_t element_end(const char *list, size_t from)
{
    int depth = 0;
    size_t i = from;
    for (; list[i]; i++) {
        if (list[i] == '[')
            depth++;
        else if (list[i] == ']' && depth > 0)
            depth--;
        else if (depth == 0 && (list[i] == ',' || list[i] == '-'))
            break;
    }
    return i;
}

bool has_wildcard(const char *text)
{
    return strpbrk(text, "*?[") != nullptr;
}

bool matches(const char *pattern, const char *name)
{
    return patternMatch(pattern, name) == 1;
}

// Moves the record to the element that starts at next and forgets the last file.
void move_to(datarec *record, size_t next)
{
    record->filename_pointer = static_cast<short>(next);
    record->last_file_name[0] = '\0';
}

} // namespace

extern "C" int patternMatch(const char *pattern, const char *name)
{
    matcher m{pattern, name, strlen(pattern), strlen(name), {}};
    m.seen.assign((m.plen + 1) * (m.nlen + 1), -1);
    return match_at(m, 0, 0) ? 1 : 0;
}

extern "C" int is_wildcard(const char *name)
{
    return strpbrk(name, "*?-,[") != nullptr ? 1 : 0;
}

extern "C" int is_fileok(const char *pattern, const char *name, datarec *record)
{
    size_t length = strnlen(pattern, sizeof record->file_name);
    std::string list(pattern, length);
    // Each pass moves the pointer forward, so the loop ends.
    for (;;) {
        std::string last(record->last_file_name, strnlen(record->last_file_name, sizeof record->last_file_name));
        size_t start = record->filename_pointer < 0 ? length + 1 : static_cast<size_t>(record->filename_pointer);
        if (start >= length)
            return -1;
        size_t end = element_end(list.c_str(), start);
        std::string element = list.substr(start, end - start);
        if (element.empty())
            return -1;
        char separator = list[end];
        if (separator == '\0' || last.empty())
            return matches(element.c_str(), name) ? 1 : 0;
        size_t next_end = element_end(list.c_str(), end + 1);
        std::string next = list.substr(end + 1, next_end - end - 1);
        size_t past_next = list[next_end] ? next_end + 1 : next_end;
        if (separator == ',' && !has_wildcard(element.c_str())) {
            if (!matches(element.c_str(), last.c_str()))
                return 0;
            move_to(record, end + 1);
        } else if (separator == ',') {
            // A pattern's run of files ends at the first file of the next element, which is
            // taken too; the element after that is the one worked on next.
            if (!matches(next.c_str(), last.c_str()))
                return matches(element.c_str(), name) || matches(next.c_str(), name) ? 1 : 0;
            move_to(record, past_next);
        } else {
            if (!matches(next.c_str(), last.c_str()))
                return 1;
            move_to(record, past_next);
        }
    }
}
