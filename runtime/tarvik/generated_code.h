// Reading the C text that sortgen generates for a sort program: where a name stands, and the
// body of event(), which runs the commands for every event.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvik {

constexpr size_t not_found = std::string::npos;

bool ident_char(char c);

// The text with its comments blanked, so that places stay those of the code.
std::string without_comments(const std::string &code);

// The places where `name` stands as an identifier of its own: not part of a longer name, not a
// member (->name, .name) and not the start of a quoted file name.
std::vector<size_t> uses(const std::string &text, const std::string &name);

// The places of the opening and closing braces of the generated function `name`; {0, 0} when
// there is not_found.
std::pair<size_t, size_t> function_braces(const std::string &text, const std::string &name);

// Only blanks stand before `at` on its line.
bool starts_statement(const std::string &text, size_t at);

} // namespace tarvik
