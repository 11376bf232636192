#include "array_uses.h"

#include "generated_code.h"

#include <cctype>
#include <cstring>
#include <set>
#include <utility>

namespace tarvik {
namespace {

struct array_decl {
    std::string name;
    char kind = 'i';   // i integer, f real, g gate array
    bool saved = false;
};

// What the commands do with an array, counted by place in the code.
struct array_changes {
    int counters = 0;   // A(i) = A(i) + terms
    int sets = 0;       // any other assignment
    int reads = 0;      // an element read anywhere else
    int other = 0;      // the array itself (its address) used by the commands
};

// The arrays event_init reads in, and whether flush_maps writes each back.
std::vector<array_decl> declared(const std::string &code)
{
    static const struct {
        const char *reader, *writer;
        char kind;
    } calls[] = {{"readintarray(\"", "writeintarray(\"", 'i'},
                 {"readfloatarray(\"", "writefloatarray(\"", 'f'},
                 {"readgatearray(\"", "writegatearray(\"", 'g'}};
    std::vector<array_decl> out;
    for (const auto &c : calls)
        for (size_t at = code.find(c.reader); at != not_found; at = code.find(c.reader, at + 1)) {
            size_t from = at + std::strlen(c.reader), end = code.find('"', from);
            if (end == not_found)
                break;
            array_decl d;
            d.name = code.substr(from, end - from);
            d.kind = c.kind;
            d.saved = code.find(c.writer + d.name + "\"") != not_found;
            out.push_back(d);
        }
    return out;
}

// The names of the program's FLOAT sortwords.
std::vector<std::string> float_words(const std::string &data)
{
    const std::string head = "struct floatstruct *";
    std::vector<std::string> out;
    for (size_t at = data.find(head); at != not_found; at = data.find(head, at + 1)) {
        size_t from = at + head.size(), end = from;
        while (end < data.size() && ident_char(data[end]))
            end++;
        if (end > from)
            out.push_back(data.substr(from, end - from));
    }
    return out;
}

// Past the closing bracket of the element whose '[' is at `open`, on its line.
size_t element_end(const std::string &text, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < text.size() && text[i] != '\n'; i++) {
        if (text[i] == '[')
            depth++;
        else if (text[i] == ']' && --depth == 0)
            return i + 1;
    }
    return not_found;
}

// The element from `at` to `end` begins a statement and is assigned: "   A[i]=...".
bool assigned_at(const std::string &text, size_t at, size_t end)
{
    return starts_statement(text, at) && end + 1 < text.size() && text[end] == '=' && text[end + 1] != '=';
}

std::string trimmed(const std::string &s)
{
    size_t from = s.find_first_not_of(" \t"), to = s.find_last_not_of(" \t");
    return from == not_found ? "" : s.substr(from, to - from + 1);
}

// The right side is the element plus or minus terms ("E+t", "E-t", "t+E"): the terms.
bool counter_shape(const std::string &rhs, const std::string &element, std::string &terms)
{
    std::string r = trimmed(rhs);
    size_t n = element.size();
    if (r.size() <= n + 1)
        return false;
    if (r.compare(0, n, element) == 0 && (r[n] == '+' || r[n] == '-')) {
        terms = r.substr(n + 1);
        return true;
    }
    if (r.compare(r.size() - n, n, element) == 0 && r[r.size() - n - 1] == '+') {
        terms = r.substr(0, r.size() - n - 1);
        return true;
    }
    return false;
}

// Terms of integers only that do not read the array, joined at the outer level by +, -, *, /
// and % alone, so that they add to the element as a whole (a shift or a logical operator
// there would bind the element in).
bool integer_terms(const std::string &terms, const std::string &array, const std::vector<std::string> &floats)
{
    if (trimmed(terms).empty() || terms.find_first_of(".") != not_found || terms.find("float") != not_found ||
        terms.find("double") != not_found || !uses(terms, array).empty())
        return false;
    static const char *const real_calls[] = {"sqrt", "exp", "log", "log10", "sin", "cos",
                                             "tan",  "asin", "acos", "atan", "pow", "TVK_random"};
    for (const char *f : real_calls)
        if (!uses(terms, f).empty())
            return false;
    for (const std::string &f : floats)
        if (!uses(terms, f).empty())
            return false;
    int depth = 0;
    for (size_t i = 0; i < terms.size(); i++) {
        char c = terms[i];
        if (c == '(' || c == '[')
            depth++;
        else if (c == ')' || c == ']')
            depth--;
        else if (depth == 0 && std::strchr("<>&|^=?:,!~", c) && !(c == '>' && i > 0 && terms[i - 1] == '-'))
            return false;
    }
    return depth == 0;
}

array_changes changes_of(const std::string &text, const array_decl &a, std::pair<size_t, size_t> body,
                         const std::vector<std::string> &floats)
{
    array_changes c;
    std::vector<size_t> places = uses(text, a.name);
    std::set<size_t> added_to;   // the element each counter reads to add to itself
    for (size_t at : places) {
        size_t open = at + a.name.size();
        if (added_to.count(at))
            continue;
        if (open >= text.size() || text[open] != '[') {
            c.other += at > body.first && at < body.second;
            continue;
        }
        size_t end = element_end(text, open);
        if (end == not_found || !assigned_at(text, at, end)) {
            c.reads++;
            continue;
        }
        size_t stop = text.find_first_of(";\n", end);
        std::string element = text.substr(at, end - at), terms;
        bool counter = stop != not_found && text[stop] == ';' && a.kind != 'g' &&
                       counter_shape(text.substr(end + 1, stop - end - 1), element, terms) &&
                       (a.kind == 'f' ? uses(terms, a.name).empty() : integer_terms(terms, a.name, floats));
        if (!counter) {
            c.sets++;
            continue;
        }
        c.counters++;
        for (size_t p : places)
            if (p > end && p < stop)
                added_to.insert(p);
    }
    return c;
}

std::string refusal(const array_decl &a, const array_changes &c)
{
    std::string the = "the array " + a.name;
    bool changed = c.counters + c.sets > 0;
    if (!a.saved)
        return changed && (c.reads || c.other)
                   ? the + " is changed and read by the commands, which carry its values from one event to the next"
                   : "";
    the += " declared SAVE";
    if (c.other)
        return the + " is handed to other code by the commands, which may change it";
    if (c.sets)
        return the + " is set from the events, and only one sorter sees the last of them";
    if (c.counters && a.kind == 'f')
        return the + " is a real array summed over the events, and sums of reals depend on their order";
    if (c.counters && c.reads)
        return the + " is read by the commands that count in it, which carry its values from one event to the next";
    return "";
}

} // namespace

std::string counter_increment(const std::string &rhs, const std::string &element, const std::string &array,
                              const std::vector<std::string> &floats)
{
    std::string terms;
    return counter_shape(rhs, element, terms) && integer_terms(terms, array, floats) ? terms : "";
}

bool saved_arrays_of(const std::string &code, const std::string &data, std::vector<saved_array> &out,
                     std::string &why)
{
    std::string text = without_comments(code);
    std::pair<size_t, size_t> body = function_braces(text, "event");
    std::vector<std::string> floats = float_words(data);
    for (const array_decl &a : declared(text)) {
        array_changes c = changes_of(text, a, body, floats);
        why = refusal(a, c);
        if (!why.empty())
            return false;
        if (a.saved)
            out.push_back({a.name, c.counters > 0});
    }
    return true;
}

} // namespace tarvik
