// The TAGS configuration reader: module and group records of "/.tarvik.cf".
#pragma once

namespace tags {

// Clears the group tables: no group, no item at any address word.
void clear_group_tables();

// Reads cf_file into the tables of tags_tables.h; 0 after the whole file, -1 at the first error
// (after printing its message). Unknown keywords are reported and their lines skipped. Tables
// keep what was entered before an error.
int cf_file_init();

} // namespace tags
