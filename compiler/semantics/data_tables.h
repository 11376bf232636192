// What the *DATA table files share among themselves: the tables' entries for cross-kind
// lookups, the "mapinfo" record writer and the name steps. Not for the rest of the compiler.
#ifndef TARVIK_SEMANTICS_DATA_TABLES_H
#define TARVIK_SEMANTICS_DATA_TABLES_H

#include <string>
#include <vector>

#include "semantics/data.h"

const std::vector<gatestruct> &gatemap_table();
const std::vector<arraytable> &array_table();
const std::vector<gaintable> &gain_table();
const std::vector<arraylisttable> &arraylist_table();

void reset_gatemaps();
void reset_arrays();
void reset_gains();
void reset_arraylists();

bool search_gatemap_names(const std::string &name, int *index = nullptr);
bool search_array_names(const std::string &name, int *index = nullptr);
bool search_gain_names(const std::string &name, int *index = nullptr);
bool search_arraylist_names(const std::string &name, int *index = nullptr);

// One "mapinfo" record header: the keyword in 12 columns, then the map record.
void write_mapinfo_record(const char *keyword, const std::string &name, int prec, const int bases[3],
                          const int ranges[3], long long space);
// A data line of "mapinfo", when the file is open.
void write_mapinfo_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

#endif
