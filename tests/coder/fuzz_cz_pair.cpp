// Two blocks decoded in turn: any two payloads give what each gives alone, and two compressed
// blocks come back exactly. The first two bytes (little-endian) give the length of the first
// part of the rest of the input; the third picks the output bound of arbitrary payloads.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "block_coder.h"

using namespace tarvik::cz;

namespace {

struct part {
    const uint8_t *data;
    size_t size;
};

void check_same(const decode_result &a, const decode_result &b, const uint8_t *out_a, const uint8_t *out_b)
{
    if (a.status != b.status || a.out_bytes != b.out_bytes || a.code_bytes != b.code_bytes ||
        std::memcmp(out_a, out_b, a.out_bytes) != 0)
        std::abort();
}

// Arbitrary bytes as payloads: the pair agrees with single decoding and stays within its bounds.
void decode_as_payloads(decompressor &alone, decompressor &d0, decompressor &d1, part a, part b, size_t capacity)
{
    static std::vector<uint8_t> single(max_block_bytes + 1), out0(max_block_bytes + 1), out1(max_block_bytes + 1);
    out0[capacity] = out1[capacity] = 0xA5;
    decode_result r[2];
    decompress_pair(d0, d1, {a.data, a.size, out0.data(), capacity}, {b.data, b.size, out1.data(), capacity}, r);
    if (out0[capacity] != 0xA5 || out1[capacity] != 0xA5)
        std::abort();
    check_same(r[0], decompress_block(alone, a.data, a.size, single.data(), capacity), out0.data(), single.data());
    check_same(r[1], decompress_block(alone, b.data, b.size, single.data(), capacity), out1.data(), single.data());
}

// The two parts as blocks: compressed, then decoded in turn, each exactly.
void round_trip(compressor &c, decompressor &d0, decompressor &d1, part a, part b)
{
    static std::vector<uint8_t> pa(max_payload_bytes), pb(max_payload_bytes), out0(max_block_bytes),
        out1(max_block_bytes);
    long na = compress_block(c, a.data, a.size, pa.data(), pa.size());
    long nb = compress_block(c, b.data, b.size, pb.data(), pb.size());
    if (na < 0 || nb < 0)
        std::abort();
    decode_result r[2];
    decompress_pair(d0, d1, {pa.data(), size_t(na), out0.data(), a.size}, {pb.data(), size_t(nb), out1.data(), b.size},
                    r);
    if (r[0].status != decode_status::ok || r[0].out_bytes != a.size || r[1].status != decode_status::ok ||
        r[1].out_bytes != b.size)
        std::abort();
    if ((a.size && std::memcmp(out0.data(), a.data, a.size)) || (b.size && std::memcmp(out1.data(), b.data, b.size)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static compressor c;
    static decompressor alone, d0, d1;
    if (!open_compressor(c) || !open_decompressor(alone) || !open_decompressor(d0) || !open_decompressor(d1))
        std::abort();
    if (size < 3)
        return 0;
    size_t rest = size - 3;
    if (rest > 2 * max_block_bytes)
        rest = 2 * max_block_bytes;
    size_t split = (data[0] | size_t(data[1]) << 8) % (rest + 1);
    if (split > max_block_bytes)
        split = max_block_bytes;
    if (rest - split > max_block_bytes)
        split = rest - max_block_bytes;
    part a{data + 3, split}, b{data + 3 + split, rest - split};
    size_t capacity = data[2] & 1 ? max_block_bytes : size_t(data[2]) * 64;
    decode_as_payloads(alone, d0, d1, a, b, capacity);
    round_trip(c, d0, d1, a, b);
    return 0;
}
