// `tarvik tape`: what a labelled volume holds, read label by label and block by block and
// checked on the way, and the drive name under which the library finds an image.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

struct tape_file_entry {
    std::string name;     // from HDR1, with the rest from HDR4
    char format = '?';    // F or D
    int block_length = 0;
    int record_length = 0;
    bool blocked = false;   // several records to a block
    bool long_name = false; // HDR3 and HDR4 present
    std::string created;    // YYYY-DDD from HDR1
    long blocks = 0;        // data blocks read
    long records = 0;
    long eof1_blocks = -1;  // the count in EOF1
    long smallest = 0, largest = 0; // record sizes in bytes (unlabelled tapes)
    long long bytes = 0;
};

struct tape_volume {
    std::string volume;
    std::string owner;
    std::vector<tape_file_entry> files;
    std::vector<std::string> faults; // "file N (NAME): reason" or "volume: reason"
    bool unlabelled = false;         // no VOL1: files are the runs of records between tape marks
};

// Reads the whole volume in drive (a drive name, or the image mapped to it). False when the drive
// cannot be opened (message in error). A tape whose first block is neither a VOL1 nor a HDR1
// label is read as an unlabelled tape: each file is the records up to a tape mark, named by its
// position, and two marks in a row (or the end of the data) end it.
bool read_tape_volume(const std::string &drive, tape_volume &v, std::string &error);

// The drive name under which the library opens IMAGE|DRIVE: an existing file or a path is mapped
// to a drive of our own through the environment, anything else is a drive name.
std::string tape_drive_for(const std::string &image_or_drive);

void print_tape_volume(const tape_volume &v, bool json);

} // namespace tarvik
