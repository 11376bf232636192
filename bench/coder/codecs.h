// The compressors the benchmark sets side by side, each coding one block at a time into a
// caller's buffer through its library.
#ifndef TARVIK_BENCH_CODECS_H
#define TARVIK_BENCH_CODECS_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::bench {

// Each call returns the bytes written, or 0 on failure.
using block_fn = std::function<size_t(const uint8_t *in, size_t n, uint8_t *out, size_t capacity)>;

// Two blocks decoded together into out[0] and out[1]; sets done[i] to the bytes of each (0 on
// failure).
using pair_fn = std::function<void(const uint8_t *const in[2], const size_t n[2], uint8_t *const out[2],
                                   size_t capacity, size_t done[2])>;

struct codec {
    std::string name;
    block_fn compress;
    block_fn decompress;
    std::function<size_t(size_t)> bound;
    pair_fn decompress_pair;   // only where the coder has one; its reader decodes blocks in pairs
};

// Ours first, then zstd -1, -3, -19, xz -6 and gzip -6 where their libraries were found; a note
// for each that was not.
std::vector<codec> all_codecs(std::vector<std::string> &notes);

} // namespace tarvik::bench

#endif
