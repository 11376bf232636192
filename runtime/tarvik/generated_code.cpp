/*
 * Scans generated C source as plain text rather than parsing it. without_comments blanks comments
 * while keeping every offset, so the other helpers can search only code and report places valid in
 * the original text.
 */
#include "generated_code.h"

#include <cctype>

namespace tarvik {

bool ident_char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

std::string without_comments(const std::string &code)
{
    std::string out = code;
    // Characters inside a comment become spaces but newlines are kept, so line breaks stay where
    // they were. A comment left unclosed blanks everything to the end.
    for (size_t at = out.find("/*"); at != not_found; at = out.find("/*", at)) {
        size_t end = out.find("*/", at + 2);
        end = end == not_found ? out.size() : end + 2;
        for (size_t i = at; i < end; i++)
            if (out[i] != '\n')
                out[i] = ' ';
        at = end;
    }
    return out;
}

std::vector<size_t> uses(const std::string &text, const std::string &name)
{
    std::vector<size_t> out;
    // Resumes at at + 1, so every occurrence is tried. For name x, the texts x1, ax, a.x, p->x and
    // "x are all skipped.
    for (size_t at = text.find(name); at != not_found; at = text.find(name, at + 1)) {
        size_t end = at + name.size();
        if (end < text.size() && ident_char(text[end]))
            continue;
        char before = at > 0 ? text[at - 1] : ' ';
        if (ident_char(before) || before == '"' || before == '.' || (before == '>' && at > 1 && text[at - 2] == '-'))
            continue;
        out.push_back(at);
    }
    return out;
}

std::pair<size_t, size_t> function_braces(const std::string &text, const std::string &name)
{
    // Matches only the name at the start of a line followed by empty parentheses, then takes the
    // first brace after it. An unbalanced body yields the end of the text as the closing place.
    size_t open = text.find("\n" + name + "()");
    open = open == not_found ? not_found : text.find('{', open);
    if (open == not_found)
        return {0, 0};
    int depth = 0;
    for (size_t i = open; i < text.size(); i++) {
        if (text[i] == '{')
            depth++;
        else if (text[i] == '}' && --depth == 0)
            return {open, i};
    }
    return {open, text.size()};
}

bool starts_statement(const std::string &text, size_t at)
{
    // True when the first character on at's line that is not a blank or tab sits at at.
    size_t line = text.rfind('\n', at);
    line = line == not_found ? 0 : line + 1;
    return text.find_first_not_of(" \t", line) == at;
}

} // namespace tarvik
