// The compressed-block codec as the output plug-in, the host's disc reader and the tarvik command
// share it: the block header, its check, and the coding of one block or a pair. The models behind
// a compressor or decompressor stay the coder's own; callers hold them through the handles below.
// C++ (the codec's callers are all C++), unlike the plug-in entry points beside it.
//
// Compressed event files: a sequence of blocks, each a 24-byte "EBYECOMP" header followed by the
// range-coded payload of one whole event block (its own 24-byte header included).
//
// Header, little-endian: name "EBYECOMP" (8 bytes, no terminator); blockno (int32, first byte 0);
// EGdatastreamno, streamno (int16); TSEndian (int16, 1); DataEndian (int16); nbytes (int32, payload
// length, a multiple of 4). Fields the writer does not set are zero.
//
// Nothing in a header is trusted: check_header validates a header against the bytes that follow it
// before anything is decoded, and the file walk stops at the first header that fails.
//
// Payload: the coder's bytes, then zero bytes up to a multiple of 4. The coder's byte count is
// stored in its own last three bytes, big-endian, so a payload checks itself.
//
// Contract:
// - compress_block codes `length` bytes into `out`, which must hold compress_bound(length) bytes;
//   it returns the payload length (a multiple of 4), or -1 when `capacity` is below the bound or
//   the compressor is not open. It never writes past compress_bound(length).
// - decompress_block reads at most `nbytes` bytes of `payload` and writes at most `capacity`
//   bytes to `out`, whatever the payload holds; the result says whether the payload was whole.
//   decompress_pair does the same for two payloads at once.
// - A compressor and a decompressor are separate objects with separate models; a process may use
//   any number of each, one per thread.
#ifndef TARVIK_CODEC_H
#define TARVIK_CODEC_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvik::cz {

constexpr size_t round_up4(size_t n) { return (n + 3) & ~size_t(3); }

// Worst case of a payload for `length` input bytes. No symbol has a frequency below 1 of 4096, so
// no symbol costs more than 12 bits, plus less than 2^-11 of a bit lost to truncating the range;
// 1.5 bytes per symbol (the input bytes and the end symbol), one byte in 4096 for the truncation
// loss, the coder's 5 closing bytes and one for rounding, then the padding.
constexpr size_t compress_bound(size_t length)
{
    size_t symbols = length + 1;
    return round_up4(symbols + symbols / 2 + symbols / 4096 + 7);
}

struct ebyecomp_header {
    char name[8];
    int32_t blockno;
    int16_t EGdatastreamno;
    int16_t streamno;
    int16_t TSEndian;
    int16_t DataEndian;
    int32_t nbytes;
};
static_assert(sizeof(ebyecomp_header) == 24, "the block header is 24 bytes on disc");

constexpr size_t header_bytes = sizeof(ebyecomp_header);
constexpr char block_name[] = "EBYECOMP";
// Largest event block the writer takes: 64 KiB of data after its 24-byte header.
constexpr size_t max_block_data = 65536;
constexpr size_t max_block_bytes = max_block_data + header_bytes;
constexpr size_t max_payload_bytes = compress_bound(max_block_bytes);
constexpr size_t min_payload_bytes = 8;   // the coder's 5 closing bytes and its first byte, padded

// The header of a payload of nbytes, as the writer puts it on disc.
void pack_header(uint8_t out[header_bytes], uint32_t nbytes);
// The fields of a header read from disc (no check).
ebyecomp_header unpack_header(const uint8_t in[header_bytes]);
// True when the bytes begin with the block name.
bool is_ebyecomp(const uint8_t *bytes, size_t avail);

enum class header_status {
    ok,
    end_of_file,   // no bytes left where a header would start
    short_header,  // fewer than 24 bytes left
    bad_name,      // not "EBYECOMP"
    bad_endian,    // TSEndian is not 1
    bad_length,    // nbytes not a multiple of 4, or outside [min_payload_bytes, max_payload_bytes]
    past_end,      // the payload would run past the end of the file
    read_error,
};
const char *header_status_text(header_status s);

// Checks a header given the number of bytes that follow it in the file; sets nbytes when ok.
header_status check_header(const uint8_t header[header_bytes], uint64_t bytes_after, uint32_t &nbytes);

struct walk_result {
    header_status status;  // ok when max_blocks blocks were found, else what stopped the walk
    long blocks;           // whole blocks passed
    off_t offset;          // file offset after them
};

// Walks block headers of an open file from its start, passing at most max_blocks blocks; reads with
// pread, so the descriptor's position is left alone.
walk_result walk_headers(int fd, long max_blocks);

// The coder's models for one thread, compressing or decompressing.
struct compressor;
struct decompressor;

struct coder_deleter {
    void operator()(compressor *c) const;
    void operator()(decompressor *d) const;
};
using compressor_ptr = std::unique_ptr<compressor, coder_deleter>;
using decompressor_ptr = std::unique_ptr<decompressor, coder_deleter>;

// An open compressor or decompressor; null when memory runs out.
compressor_ptr new_compressor();
decompressor_ptr new_decompressor();

long compress_block(compressor &c, const uint8_t *in, size_t length, uint8_t *out, size_t capacity);

enum class decode_status {
    ok,            // the end symbol was decoded and the payload is whole
    truncated,     // the coder needed bytes past nbytes
    output_full,   // capacity bytes were decoded and still no end symbol
    corrupt,       // end symbol found, but first byte, byte count or padding do not match
    not_open,      // the decompressor has no models
};

struct decode_result {
    decode_status status;
    size_t out_bytes;     // bytes stored in out
    size_t code_bytes;    // bytes the coder read (the coder's byte count when whole)
};

decode_result decompress_block(decompressor &d, const uint8_t *payload, size_t nbytes, uint8_t *out,
                               size_t capacity);
const char *decode_status_text(decode_status s);

// One payload to decode and the area its block goes to.
struct block_job {
    const uint8_t *payload;
    size_t nbytes;
    uint8_t *out;
    size_t capacity;
};

// Decodes two payloads, each with its own decompressor, the symbols of the two in turn: the
// results are those of decompress_block on each, in less time, as the work of one block fills
// the time the other waits for its division and its table loads. The two areas `out` must not
// overlap. Given the same decompressor twice, it decodes the blocks one after the other.
void decompress_pair(decompressor &d0, decompressor &d1, const block_job &a, const block_job &b,
                     decode_result results[2]);

struct block_result {
    header_status header;
    decode_status payload;   // meaningful when header is ok
    size_t block_bytes;      // 24 + nbytes when header is ok
    size_t out_bytes;        // bytes of the event block stored in out
};

// Decodes the compressed block at the start of `bytes` (avail bytes of the file from there on)
// into out, writing at most capacity bytes.
block_result decode_cz_block(decompressor &d, const uint8_t *bytes, size_t avail, uint8_t *out,
                             size_t capacity);

} // namespace tarvik::cz

#endif
