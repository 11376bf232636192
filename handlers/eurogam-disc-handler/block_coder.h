// The block compressor and decompressor of compressed event files: the models behind the handles
// of tarvikcodec.h, for the coder's own sources and tests.
//
// A block is coded on its own: the 256 order-1 models (one per value of the previous byte, 257
// symbols: the byte values and the end symbol 256, total frequency 4096) and the coder start from
// the same state for every block, so a payload depends on nothing but its block.
#ifndef TARVIK_BLOCK_CODER_H
#define TARVIK_BLOCK_CODER_H

#include <cstddef>
#include <cstdint>

#include "qsmodel.h"
#include "tarvikcodec.h"

namespace tarvik::cz {

constexpr int model_count = 256;      // one model per value of the previous byte
constexpr int model_symbols = 257;    // 256 byte values and the end symbol
constexpr int end_symbol = 256;
constexpr int log2_total = 12;        // total frequency 4096
constexpr int max_interval = 2000;    // target rescale interval

struct compressor {
    qsmodel model[model_count];
    uint8_t dirty[model_count];   // models updated since their last reset
    bool open = false;
    compressor() = default;
    compressor(const compressor &) = delete;
    compressor &operator=(const compressor &) = delete;
    ~compressor();
};

struct decompressor {
    qsmodel model[model_count];
    uint8_t dirty[model_count];
    bool open = false;
    decompressor() = default;
    decompressor(const decompressor &) = delete;
    decompressor &operator=(const decompressor &) = delete;
    ~decompressor();
};

// Allocate the models once; false when memory runs out. Opening an open one does nothing.
bool open_compressor(compressor &c);
bool open_decompressor(decompressor &d);
void close_compressor(compressor &c);
void close_decompressor(decompressor &d);

// The coder's version text; it is not written to files.
extern const char coderversion[];

// Process-wide compressor and decompressor under the coder's traditional names; the two keep
// separate models (flag 1: the compressor, 0: the decompressor). Not for concurrent use.
// do_compress: `out` must hold compress_bound(*length); sets *length to the payload length and
// returns it. do_decompress: bounded by in_bytes and out_capacity; sets *length to the bytes
// decoded and returns 0 when the payload was whole, -1 otherwise.
int do_compress_init(int flag);
int do_compress_reinit(int flag);
void do_compress_tidy();
long do_compress(const uint8_t *in, uint8_t *out, long *length);
int do_decompress(const uint8_t *in, size_t in_bytes, uint8_t *out, size_t out_capacity, long *length);

} // namespace tarvik::cz

#endif
