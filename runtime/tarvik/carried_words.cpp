#include "carried_words.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "generated_code.h"

namespace tarvik {
namespace {

// The text of a generated function, from its opening brace to its closing one.
std::string function_text(const std::string &text, const std::string &name)
{
    std::pair<size_t, size_t> braces = function_braces(text, name);
    return braces.second > braces.first ? text.substr(braces.first, braces.second + 1 - braces.first) : "";
}

// The sortwords event_init places: "NAME_ptr=(struct ...".
std::vector<std::string> sortwords(const std::string &init)
{
    const std::string mark = "_ptr=(struct";
    std::vector<std::string> out;
    for (size_t at = init.find(mark); at != not_found; at = init.find(mark, at + 1)) {
        size_t from = at;
        while (from > 0 && ident_char(init[from - 1]))
            from--;
        if (from < at && starts_statement(init, from))
            out.push_back(init.substr(from, at - from));
    }
    return out;
}

// The word at `at` is given a value: "W=..." or "W->data=...".
bool written_at(const std::string &text, size_t at, const std::string &w, bool &head)
{
    size_t after = at + w.size();
    head = text.compare(after, 6, "->data") != 0;
    if (!head)
        after += 6;
    after = text.find_first_not_of(' ', after);
    return after != not_found && after + 1 < text.size() && text[after] == '=' && text[after + 1] != '=';
}

// The commands with the condition of each validity frame written where the frame tests it.
std::string expanded(const std::string &body, const std::string &data)
{
    const std::string mark = "valid_string";
    std::map<std::string, std::string> conditions;
    for (size_t at = data.find("#define  " + mark); at != not_found; at = data.find("#define  " + mark, at + 1)) {
        size_t name = at + 9, close = data.find("()", name), end = data.find('\n', name);
        if (close != not_found && close < end && close + 3 <= data.size())
            conditions[data.substr(name, close + 2 - name)] = data.substr(close + 3, end - close - 3);
    }
    std::string out;
    size_t from = 0;
    for (size_t at = body.find(mark); at != not_found; at = body.find(mark, from)) {
        size_t close = body.find("()", at);
        auto c = close == not_found ? conditions.end() : conditions.find(body.substr(at, close + 2 - at));
        out += body.substr(from, at - from) + (c == conditions.end() ? mark : c->second);
        from = c == conditions.end() ? at + mark.size() : close + 2;
    }
    return out + body.substr(from);
}

// Carries values: set somewhere, read in a statement that does not set it, and not set before
// any use at the outer level of every event.
bool carries(const std::string &body, const std::string &w)
{
    std::vector<size_t> places = uses(body, w);
    std::map<size_t, bool> sets, reads;   // by the statement's "linenumber=" place
    for (size_t at : places) {
        size_t statement = body.rfind("linenumber=", at);
        bool head;
        (written_at(body, at, w, head) ? sets : reads)[statement] = true;
    }
    bool read_apart = false;
    for (const auto &r : reads)
        read_apart = read_apart || !sets.count(r.first);
    if (sets.empty() || !read_apart)
        return false;
    bool head;
    size_t first = places[0];
    int depth = 0;
    for (size_t i = 0; i < first; i++)
        depth += body[i] == '{' ? 1 : body[i] == '}' ? -1 : 0;
    bool reset = written_at(body, first, w, head) && head && depth == 2 && uses(body.substr(0, first), "goto").empty();
    return !reset;
}

} // namespace

std::string carried_sortword(const std::string &code, const std::string &data)
{
    std::string text = without_comments(code);
    std::string body = expanded(function_text(text, "event"), data);
    std::string cleared = function_text(text, "sortword_init");
    for (const std::string &w : sortwords(function_text(text, "event_init")))
        if (uses(cleared, w).empty() && carries(body, w))
            return "the sortword " + w + " keeps its value from one event to the next (it has a starting value, " +
                   "and the commands read it before they set it)";
    return "";
}

} // namespace tarvik
