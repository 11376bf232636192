// The setup files that the sort runtime reads: spectra, maps, gains and run files.
#ifndef TARVIK_SEMANTICS_SETUP_FILES_H
#define TARVIK_SEMANTICS_SETUP_FILES_H

#include <cstdio>
#include <string>

// Opens "mapspace", "mapinfo", "gainnames", "specinfo" and "runinfo"; false when one failed.
bool open_setup_files();
// "mapinfo" while it is open for the records of the *DATA objects, else nullptr.
FILE *mapinfo_stream();
void write_gatemapspace();
void write_gainnames();
void write_spectable();
// A spectrum entered after *SPECTRA (those of EXEC sym4d), appended to "specinfo".
struct spectable;
void append_spectable_record(const spectable &spectrum);
void write_gainarrays();
void write_autogain_params();
void write_runfile(const std::string &volname, const std::string &filename, int begin, int end);
void close_runfiles();

#endif
