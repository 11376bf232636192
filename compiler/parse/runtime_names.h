// The names the runtime's header (runtime/tarvik-unix.h, with include/tarvikstats.h) declares:
// a USER or EXEC routine of one of these names would be declared twice in the generated C, or
// would call the runtime's own function in place of the user's. A test compares the list with
// the header, so that a name the header gains is refused as well.
#ifndef TARVIK_PARSE_RUNTIME_NAMES_H
#define TARVIK_PARSE_RUNTIME_NAMES_H

#include <string>

// True when the name, as the generated C writes it, is one the runtime's header declares, or
// has one of the runtime's prefixes (tvk_, TVK_).
bool runtime_header_name(const std::string &name);

#endif
