// The deterministic shares of a sort's input: the run files' blocks taken as one sequence and
// cut into n parts of nearly equal weight. A file of fixed-length blocks is cut between blocks;
// one that cannot be cut (packed or compressed blocks, a pipe, a file that cannot be read) goes
// whole to the share in which it begins. Every worker or shard computes its own share from the
// same list of files, so the shares cover each block once.
#pragma once

#include <string>
#include <vector>

namespace tarvik {

struct share_file {
    long first = 1, last = 0;   // block range to read (last 0: to the end)
    long blocks = 0;            // blocks from first on, when the file can be cut; else its weight
    bool divisible = false;
};

struct share_range {
    bool skipped = false;
    long first = 1, last = 0;   // as share_file; last 0: to the end
};

// The part of each file that share k (1-based) of n reads.
std::vector<share_range> share_of(const std::vector<share_file> &files, int k, int n);

// What a file weighs in the shares, found from its size: its blocks of block_length bytes when
// they lie at fixed offsets, else its size in 16384-byte units as one indivisible piece.
// block_length 0: as the file shows it.
share_file share_file_of(const std::string &path, long first, long last, int block_length);

// "K/N" with 1 <= K <= N; false when it is not one.
bool parse_share(const std::string &text, int &k, int &n);

} // namespace tarvik
