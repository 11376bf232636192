// The setup files that the sort runtime reads: spectra, maps, gains and run files. A file
// that could not be opened is reported once at the start and never written.
#include "semantics/setup_files.h"

#include <cctype>
#include <cstdio>
#include <utility>

#include "diagnostics.h"
#include "semantics/autogain.h"
#include "semantics/data.h"
#include "semantics/spectra.h"

namespace {

// The five open streams, each null when its open failed or once close_file has run; the writers
// below test for null, so a file that could not be opened is skipped with no further report.
FILE *mapspace_file = nullptr;
FILE *mapinfo_file = nullptr;
FILE *gainnames_file = nullptr;
FILE *specinfo_file = nullptr;
FILE *runinfo_file = nullptr;

// Mode "w" empties any existing file of that name; on failure the message is printed to yyerfp as
// a printf format whose single %s receives the file name.
FILE *open_setup_file(const char *name, const char *message)
{
    FILE *file = std::fopen(name, "w");
    if (file == nullptr)
        std::fprintf(yyerfp, message, name);
    return file;
}

// The pointer is taken by reference so the caller's stream is nulled after closing, which makes a
// second close of the same file do nothing.
void close_file(FILE *&file)
{
    if (file != nullptr)
        std::fclose(file);
    file = nullptr;
}

std::string lower_case(const std::string &name)
{
    std::string lower = name;
    for (char &c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Width of the left-aligned name field of a specinfo record; a longer name is not cut but pushes
// the later fields to the right.
constexpr int SPEC_NAME_COLUMNS = 34;

// Writes to specinfo_file, which the caller must have checked is open; after the name come type,
// precision, the given space, the disc flag and then the base and range of each of the three axes.
void write_spectrum_record(const std::string &name, const spectable &s, long long space)
{
    std::fprintf(specinfo_file, "%-*s %2d %2d %10lld %2d %5d %5d %5d %5d %5d %5d\n", SPEC_NAME_COLUMNS,
                 name.c_str(), s.type, s.precision, space, s.disc_based, s.bases[0], s.ranges[0],
                 s.bases[1], s.ranges[1], s.bases[2], s.ranges[2]);
}

} // namespace

bool open_setup_files()
{
    mapspace_file = open_setup_file("mapspace", "***Cannot open '%s'\n");
    mapinfo_file = open_setup_file("mapinfo", "***Cannot open '%s'\n");
    gainnames_file = open_setup_file("gainnames", "***Cannot open '%s'\n\n");
    specinfo_file = open_setup_file("specinfo", "***Cannot open '%s'\n");
    runinfo_file = open_setup_file("runinfo", "***Cannot open '%s'\n\n");
    // All five opens are attempted even after an earlier one fails, so every file that cannot be
    // opened gets its own report.
    return mapspace_file && mapinfo_file && gainnames_file && specinfo_file && runinfo_file;
}

FILE *mapinfo_stream()
{
    return mapinfo_file;
}

// Closes "mapspace" and "mapinfo" at the end of *DATA, after the space of every map.
void write_gatemapspace()
{
    if (mapspace_file != nullptr)
        write_map_space(mapspace_file);
    close_file(mapspace_file);
    close_file(mapinfo_file);
}

void write_gainnames()
{
    if (gainnames_file != nullptr)
        for (const auto &name : inquire_gain_array_names())
            std::fprintf(gainnames_file, "%s\n", name.c_str());
    close_file(gainnames_file);
}

void write_spectable()
{
    if (specinfo_file != nullptr)
        for (const auto &s : inquire_spectra()) {
            std::string name = lower_case(s.name);
            // A plain spectrum gives one record with its whole space.
            if (s.nindexed == 0) {
                write_spectrum_record(name, s, s.space);
                continue;
            }
            // A family gives one record per index number, named "name.index", each with an equal
            // share of the space; for example space 3072 with three members gives three records of
            // 1024 bytes.
            for (int index : s.indexnumbers)
                write_spectrum_record(name + "." + std::to_string(index), s, s.space / s.nindexed);
        }
    close_file(specinfo_file);
}

void append_spectable_record(const spectable &spectrum)
{
    FILE *file = std::fopen("specinfo", "a");
    if (file == nullptr) {
        std::fprintf(yyerfp, "***Cannot open '%s'\n", "specinfo");
        return;
    }
    // The append stream is swapped into specinfo_file so write_spectrum_record writes to it; the
    // second swap restores the main stream, open or null, and puts the append stream back in file
    // to be closed.
    std::swap(file, specinfo_file);
    write_spectrum_record(lower_case(spectrum.name), spectrum, spectrum.space);
    std::swap(file, specinfo_file);
    std::fclose(file);
}

void write_gainarrays()
{
    write_gain_array_files();
}

void write_autogain_params()
{
    // One line of two T/F flags: whether autogain was requested and whether it was initialised.
    if (runinfo_file != nullptr)
        std::fprintf(runinfo_file, "AUTOGAIN %c INIT %c\n", autogain_requested() ? 'T' : 'F',
                     autogain_initialised() ? 'T' : 'F');
}

void write_runfile(const std::string &volname, const std::string &filename, int begin, int end)
{
    if (runinfo_file != nullptr)
        std::fprintf(runinfo_file, "%s %s %d %d\n", volname.c_str(), filename.c_str(), begin, end);
}

void close_runfiles()
{
    close_file(runinfo_file);
}
