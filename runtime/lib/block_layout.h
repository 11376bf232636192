// How long the blocks of a Eurogam disc file are, found from the file itself: blocks of 16384,
// 32768 or 65536 bytes with the data zero-padded, or packed blocks of the 24-byte header and
// the header's nbytes of data each.
#pragma once

#include <cstddef>
#include <string>

namespace tarvik {

struct block_layout {
    int length = 16384;     // of a padded block; the longest a packed one may be read into
    bool packed = false;    // each block is 24 + nbytes long
    bool found = false;     // the file showed it (not a guess for a file too short to tell)
    std::string text() const;   // "blocks of 32768 bytes", "packed blocks (24 + nbytes)"
};

// The layout that the file's first bytes show (up to one longest padded block and a header).
block_layout find_block_layout(const unsigned char *bytes, size_t n);

// Reads the start of the open file with pread (its offset does not move); a file that cannot
// be read that way (a pipe) gets the default.
block_layout find_block_layout(int fd);

} // namespace tarvik
