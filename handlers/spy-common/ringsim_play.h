// The ring simulator's playing: Xsys disc run files turned into on-line blocks and put into the
// ring at a steady rate.
#pragma once

#include <string>
#include <vector>

#include "ring_writer.h"

// The head of every on-line block: an 8-byte name and twelve 32-bit words, here all zero. The
// reader turns the words to our byte order; the Fera translator looks for events past them.
constexpr int ringsim_head_bytes = 56;

struct ringsim_options {
    std::vector<std::string> files;
    std::string ring;              // the ring file
    double rate_mb = 10;           // MB/s of on-line blocks; 0: as fast as the ring takes them
    int passes = 1;
    double seconds = 0;            // above 0: play the files round until this much time has passed
    int disc_block = 1024;         // bytes of each block of the run files
    int ring_block = 32768;        // largest on-line block
    bool wait = false;             // wait for the reader rather than overwrite unread blocks
    double give_up = 10;           // seconds a waiting writer waits for a reader that takes nothing
};

struct ringsim_result {
    unsigned long long blocks = 0, bytes = 0, overwritten = 0;
    double seconds = 0;
    std::string error;
};

// Packs the events of one Xsys disc block (big-endian words, as on disc) into out; false for a
// comment block or one too damaged to hold events.
bool ringsim_events_of(const char *block, int n, std::string &out);

ringsim_result ringsim_play(const ringsim_options &o);
