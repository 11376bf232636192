// `tarvik tape list`: the volume as a table for people or as JSON for scripts.
#include <cstdio>
#include <string>

#include "json_text.h"
#include "tape_volume.h"

namespace tarvik {
namespace {

// Prints the walked volume in one of four shapes, which print_tape_volume chooses from whether the
// tape is unlabelled and whether JSON is wanted. Labelled output gives the volume, the owner and
// each file's format, lengths, counts and labels. Unlabelled output gives each file's record count
// and sizes. Every shape ends with the faults, and with "clean" or a true clean flag only when
// there are none.
void print_json(const tape_volume &v)
{
    std::printf("{\"volume\": %s, \"owner\": %s, \"files\": [", json_string(v.volume).c_str(),
                json_string(v.owner).c_str());
    // sep is empty before the first entry and a comma afterwards, so entries are separated with no
    // trailing comma.
    const char *sep = "";
    for (const tape_file_entry &f : v.files) {
        std::printf("%s\n  {\"name\": %s, \"format\": \"%c\", \"block_length\": %d, \"record_length\": %d, "
                    "\"long_name\": %s, \"created\": %s, \"blocks\": %ld, \"records\": %ld, \"eof1_blocks\": %ld}",
                    sep, json_string(f.name).c_str(), f.format, f.block_length, f.record_length,
                    f.long_name ? "true" : "false", json_string(f.created).c_str(), f.blocks, f.records,
                    f.eof1_blocks);
        sep = ",";
    }
    std::printf("],\n \"faults\": [");
    sep = "";
    for (const std::string &fault : v.faults) {
        std::printf("%s%s", sep, json_string(fault).c_str());
        sep = ", ";
    }
    // clean is true exactly when faults is empty, the same test that gives `tape list` its exit
    // status 0.
    std::printf("],\n \"clean\": %s}\n", v.faults.empty() ? "true" : "false");
}

void print_unlabelled_json(const tape_volume &v)
{
    std::printf("{\"unlabelled\": true, \"files\": [");
    const char *sep = "";
    for (const tape_file_entry &f : v.files) {
        std::printf("%s\n  {\"records\": %ld, \"smallest\": %ld, \"largest\": %ld, \"bytes\": %lld}", sep,
                    f.records, f.smallest, f.largest, f.bytes);
        sep = ",";
    }
    std::printf("],\n \"faults\": [");
    sep = "";
    for (const std::string &fault : v.faults) {
        std::printf("%s%s", sep, json_string(fault).c_str());
        sep = ", ";
    }
    std::printf("],\n \"clean\": %s}\n", v.faults.empty() ? "true" : "false");
}

// An unlabelled tape: its files by position with their record sizes.
void print_unlabelled(const tape_volume &v)
{
    // Files are numbered by position from 1, since unlabelled files carry no names.
    std::printf("unlabelled tape  files %zu\n", v.files.size());
    std::printf("%3s  %9s %9s %9s %12s\n", "#", "records", "smallest", "largest", "bytes");
    int i = 0;
    for (const tape_file_entry &f : v.files)
        std::printf("%3d  %9ld %9ld %9ld %12lld\n", ++i, f.records, f.smallest, f.largest, f.bytes);
    if (v.faults.empty())
        std::printf("structure: clean\n");
    for (const std::string &fault : v.faults)
        std::printf("fault: %s\n", fault.c_str());
}

void print_table(const tape_volume &v)
{
    // The volume column is six wide, the six characters read_tape_volume takes from VOL1.
    std::printf("volume %-6s  owner %s  files %zu\n", v.volume.c_str(), v.owner.c_str(), v.files.size());
    std::printf("%3s  %-17s %-6s %6s %6s %8s %9s %9s  %s\n", "#", "name", "format", "block", "record", "blocks",
                "records", "created", "labels");
    int i = 0;
    for (const tape_file_entry &f : v.files)
        std::printf("%3d  %-17s %-6c %6d %6d %8ld %9ld %9s  %s\n", ++i, f.name.c_str(), f.format, f.block_length,
                    f.record_length, f.blocks, f.records, f.created.c_str(),
                    f.long_name ? "HDR1-4 EOF1-4" : "HDR1-2 EOF1-2");
    if (v.faults.empty())
        std::printf("structure: clean\n");
    for (const std::string &fault : v.faults)
        std::printf("fault: %s\n", fault.c_str());
}

} // namespace

void print_tape_volume(const tape_volume &v, bool json)
{
    // unlabelled is tested first, so a tape without labels never reaches the labelled table or its
    // JSON.
    if (v.unlabelled)
        json ? print_unlabelled_json(v) : print_unlabelled(v);
    else if (json)
        print_json(v);
    else
        print_table(v);
}

} // namespace tarvik
