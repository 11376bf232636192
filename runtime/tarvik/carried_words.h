// Sortwords that keep their values from one event to the next. A word declared with a starting
// value is not cleared as each event begins: commands that read it before they set it see what
// the events before left in it, which a share of the input sorted apart never saw.
#pragma once

#include <string>

namespace tarvik {

// Why a program (the texts of ccode.sort and cdata.sort) cannot be cut into shares for such a
// word; "" when none. A word the commands never set, or read only where they set it, carries
// nothing; nor does one that every event sets before anything reads it (its first use is an
// assignment at the outer level of the commands, with no GOTO before it).
std::string carried_sortword(const std::string &code, const std::string &data);

} // namespace tarvik
