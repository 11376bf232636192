// The Yale configuration reader: one group record a line, "keyword g vsn:sa vsn:sa ...".
#pragma once

namespace yale {

// Reads cf_file into the tables of yale_tables.h; 0 after the whole file, -1 at the first error
// (after printing its message). The tables keep what was entered before an error.
int cf_file_init();

} // namespace yale
