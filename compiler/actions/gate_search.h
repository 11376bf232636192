// The C text that finds which gate of a set a point falls in.
#ifndef TARVIK_ACTIONS_GATE_SEARCH_H
#define TARVIK_ACTIONS_GATE_SEARCH_H

#include <string>

#include "semantics/data.h"

// Sets GATE->data to the index of the first ellipse of the elliptical set that holds (x, y),
// else 0. GATE must already point at GATE_ptr.
void write_ellipse_search(const std::string &x, const std::string &y, const gatestruct &set);

#endif
