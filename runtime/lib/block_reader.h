// Input sources of Eurogam data blocks. The sort loop asks a source for one block at a time; the
// disc reader below is one kind, the input plug-in (plugin_input.h) another, and the loop does not
// tell them apart.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {

// Default size of one block on disc: the header and its data, zero-padded.
constexpr int default_block_length = 16384;
constexpr int block_header_bytes = 24;
// The longest block the sorter takes (-b); a data length above it is a damaged header, not a
// block longer than the reader was told.
constexpr long longest_block_length = 1 << 20;

enum class block_status {
    ok,        // words hold the block's data in host order
    filler,    // a "^^^^" block: nothing to sort
    corrupt,   // the header cannot be trusted; the next block may be sound
    truncated, // the data ends inside the block: nothing follows
    misfit,    // the blocks are not as long as the reader was told: nothing after can be found
    end,       // no more blocks
    error,     // the source cannot be read
};

struct block_result {
    block_status status;
    std::string message;  // for corrupt, truncated, misfit and error
};

// Decodes one block of n bytes as it lies on disc: a ts_block_header and nbytes of data,
// brought into host order as the header's byte-order fields say. n may be short of the block
// length for the last block of a file. A block whose data would run past the block length, or
// (when look_inside is set) that holds another header of the same name, is a misfit: the file's
// blocks have another length. Looking inside reads the whole block, so a reader does it for a
// file's first block only, where a wrong length shows.
block_result decode_eurogam_block(const unsigned char *bytes, size_t n, size_t block_length,
                                  std::vector<uint16_t> &words, bool look_inside = true);

// The data length that the 24-byte header at bytes states, in host order; -1 when its order
// field is unknown.
long eurogam_header_nbytes(const unsigned char *bytes);

// What the last block of a source used of its input.
struct input_used {
    long blocks;
    uint64_t bytes;
};

// Errors a source counted on its own, beyond the results next() gave.
struct source_errors {
    long file_errors = 0;   // files it could not open, position or read
    long bad_blocks = 0;    // blocks it refused
    long events = 0;        // events it made itself (a translator's), and those it refused
    long bad_events = 0;
};

class block_source {
public:
    virtual ~block_source() = default;
    // The next block, counted from 1 in block_number.
    virtual block_result next(std::vector<uint16_t> &words) = 0;
    virtual long block_number() const = 0;
    virtual const std::string &name() const = 0;
    // The 1-based run file of the last block, for a source that knows its place in the list of
    // run files; 0 otherwise.
    virtual int runfile() const { return 0; }
    // A block read as it is stands for one input block of its own bytes; a translated area
    // stands for the input blocks it was made from.
    virtual input_used used(const std::vector<uint16_t> &words) const { return {1, words.size() * 2}; }
    // Ends the work the source does beside the sort (threads); errors() is final afterwards.
    virtual void finish() {}
    virtual source_errors errors() const { return {}; }
    // Counts of the source's own for the sort's summary, one line each (a translator's events).
    virtual std::vector<std::string> summary_lines() const { return {}; }
    // What the source found of its blocks' length itself, when it did ("blocks of 32768 bytes").
    virtual std::string layout() const { return {}; }
    // Positions a source that has read nothing yet so that next() gives the block numbered
    // `block`, without reading those before it; false, with nothing read, when it cannot.
    virtual bool skip_to(long) { return false; }
};

// A disc file of Eurogam blocks of block_length bytes, or, when block_length is 0, of the length
// the file shows (block_layout.h); nullptr with the reason in error when the file
// cannot be opened. When stop is given and set while a read waits (a pipe, a slow device), the
// interrupted read ends the file.
std::unique_ptr<block_source> open_disc_source(const std::string &path, int block_length,
                                               std::string &error,
                                               const volatile std::sig_atomic_t *stop = nullptr);

} // namespace tarvik
