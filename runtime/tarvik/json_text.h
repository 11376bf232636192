// Text as a JSON string, for the commands that answer scripts in JSON (tarvik tape list --json,
// tarvik serve).
#pragma once

#include <string>

namespace tarvik {

// Quoted, with quotes, backslashes, control characters and bytes past ASCII escaped: names read
// from tapes and files need not be UTF-8, and the result is valid JSON whatever they hold.
std::string json_string(const std::string &s);

} // namespace tarvik
