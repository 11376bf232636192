// Compresses generated detector data block by block with our coder and, on the same bytes in the
// same process, with the usual compressors through their libraries; prints ratio and speed of
// each, and the order-0 and order-1 empirical entropy of the blocks.
//
//   cz_bench [--ours-only] [--mb N] [--block BYTES] [--seed S]
//   (defaults: 200 MB, 16384-byte blocks; --ours-only leaves out the other compressors)
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codecs.h"
#include "event_data.h"

using namespace tarvik::bench;

// The machine is shared: time is the benchmark thread's CPU time, so other processes do not
// count against any coder.
struct clock_type {
    using duration = std::chrono::nanoseconds;
    static std::chrono::time_point<clock_type, duration> now()
    {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return std::chrono::time_point<clock_type, duration>(duration(ts.tv_sec * 1000000000LL + ts.tv_nsec));
    }
};

namespace {

struct options {
    double mb = 200;
    size_t block = 16384;
    uint32_t seed = 1;
    bool ours_only = false;
};

// Recognises --ours-only only before any other argument, then takes the rest as flag and value
// pairs. An unknown flag, an odd leftover argument (i != argc), a size of 0 or less (atof gives 0
// for text), or a block outside 64..65560 all return false; "--mb 50 --ours-only" fails because i
// stops at 3 with argc 4.
bool parse(int argc, char **argv, options &o)
{
    int i = 1;
    for (; i < argc && std::string(argv[i]) == "--ours-only"; i++)
        o.ours_only = true;
    for (; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--mb")
            o.mb = std::atof(argv[i + 1]);
        else if (a == "--block")
            o.block = size_t(std::atol(argv[i + 1]));
        else if (a == "--seed")
            o.seed = uint32_t(std::atol(argv[i + 1]));
        else
            return false;
    }
    return i == argc && o.mb > 0 && o.block >= 64 && o.block <= 65560;
}

// Ideal bits to code all symbols with their own frequencies, the sum of -c·log2(c/total); counts
// {2,2} over 4 give 2+2 = 4 bits.
double entropy_bits(const uint32_t *counts, int n, uint32_t total)
{
    double bits = 0;
    for (int i = 0; i < n; i++)
        if (counts[i])
            bits -= counts[i] * std::log2(double(counts[i]) / total);
    return bits;
}

// Order 0 per block, and order 1 with the previous byte as context (0 before the first byte),
// as our coder's models see it; neither counts the cost of learning the statistics.
void block_entropy(const uint8_t *b, size_t n, double &h0, double &h1)
{
    // Static keeps the 256 KiB table off the stack; the memset clears it so each block counts only
    // its own pairs.
    static uint32_t c1[256][256];
    uint32_t c0[256] = {}, ctx[256] = {};
    std::memset(c1, 0, sizeof c1);
    unsigned k = 0;
    for (size_t i = 0; i < n; i++) {
        c0[b[i]]++;
        c1[k][b[i]]++;
        ctx[k]++;
        k = b[i];
    }
    // Adds to h0 and h1 rather than setting them, so the caller zeroes them once and gets totals
    // in bits over all blocks.
    h0 += entropy_bits(c0, 256, uint32_t(n));
    // Each context that occurred is an order-0 model of its own, weighted by how often that
    // context came before a byte.
    for (int j = 0; j < 256; j++)
        if (ctx[j])
            h1 += entropy_bits(c1[j], 256, ctx[j]);
}

struct row {
    double ratio = 0, compress_mbs = 0, decompress_mbs = 0, one_at_a_time_mbs = 0;
    bool exact = true;
    // FNV-1a offset basis; measure folds each coded byte in with the FNV prime, in block order.
    uint64_t digest = 14695981039346656037ull;
};

double seconds(clock_type::duration d) { return std::chrono::duration<double>(d).count(); }

using coded_blocks = std::vector<std::vector<uint8_t>>;

// Decodes every block one at a time; false when one does not come back exactly.
bool decode_singly(const codec &c, const coded_blocks &coded, const std::vector<uint8_t> &data, size_t block,
                   clock_type::duration &time)
{
    // 64 spare bytes let a decoder return more than a block without overrunning; such an n differs
    // from block and counts as inexact.
    std::vector<uint8_t> back(block + 64);
    bool exact = true;
    for (size_t i = 0; i < coded.size(); i++) {
        auto t0 = clock_type::now();
        size_t n = c.decompress(coded[i].data(), coded[i].size(), back.data(), back.size());
        // Only the decode is timed; the comparison stays outside.
        time += clock_type::now() - t0;
        // Once exact is false the memcmp is skipped, but every block is still decoded and timed.
        exact = exact && n == block && std::memcmp(back.data(), data.data() + i * block, block) == 0;
    }
    return exact;
}

// Decodes the blocks two at a time, the last one alone when their number is odd.
bool decode_in_pairs(const codec &c, const coded_blocks &coded, const std::vector<uint8_t> &data, size_t block,
                     clock_type::duration &time)
{
    std::vector<uint8_t> back0(block + 64), back1(block + 64);
    uint8_t *const out[2] = {back0.data(), back1.data()};
    bool exact = true;
    size_t i = 0;
    // With 5 blocks this decodes (0,1) and (2,3), leaving i = 4 for the last block alone.
    for (; i + 2 <= coded.size(); i += 2) {
        const uint8_t *const in[2] = {coded[i].data(), coded[i + 1].data()};
        const size_t n[2] = {coded[i].size(), coded[i + 1].size()};
        size_t done[2];
        auto t0 = clock_type::now();
        c.decompress_pair(in, n, out, block + 64, done);
        time += clock_type::now() - t0;
        for (size_t k = 0; k < 2; k++)
            exact = exact && done[k] == block && std::memcmp(out[k], data.data() + (i + k) * block, block) == 0;
    }
    // The leftover blocks and their input slice are copied so decode_singly can index them from 0;
    // with an even count both are empty and no time is added.
    coded_blocks last(coded.begin() + long(i), coded.end());
    std::vector<uint8_t> last_data(data.begin() + long(i * block), data.begin() + long(coded.size() * block));
    // decode_singly comes first so the last block is decoded and timed even after a mismatch.
    return decode_singly(c, last, last_data, block, time) && exact;
}

row measure(const codec &c, const std::vector<uint8_t> &data, size_t block)
{
    row r;
    // Whole blocks only; bytes after the last whole block are neither coded nor counted.
    size_t blocks = data.size() / block, coded_bytes = 0;
    coded_blocks coded(blocks);
    std::vector<uint8_t> scratch(c.bound(block));
    clock_type::duration tc{}, td{}, single{};
    for (size_t i = 0; i < blocks; i++) {
        auto t0 = clock_type::now();
        size_t n = c.compress(data.data() + i * block, block, scratch.data(), scratch.size());
        tc += clock_type::now() - t0;
        // A failed compress returns 0, leaving an empty block and clearing exact.
        coded[i].assign(scratch.begin(), scratch.begin() + n);
        coded_bytes += n;
        r.exact = r.exact && n > 0;
        for (size_t j = 0; j < n; j++)
            r.digest = (r.digest ^ scratch[j]) * 1099511628211ull;
    }
    // The one-at-a-time decode always runs, giving one_at_a_time_mbs; without a pair decoder it is
    // also the decompress figure.
    r.exact = decode_singly(c, coded, data, block, single) && r.exact;
    if (c.decompress_pair)
        r.exact = decode_in_pairs(c, coded, data, block, td) && r.exact;
    else
        td = single;
    // 200,000,000 bytes in 16384-byte blocks are 12207 blocks, 199,999,488 bytes, about 199.999
    // MB.
    double mb = double(blocks * block) / 1e6;
    // An empty total is divided by 1 instead of 0.
    r.ratio = double(blocks * block) / double(coded_bytes ? coded_bytes : 1);
    r.compress_mbs = mb / seconds(tc);
    r.decompress_mbs = mb / seconds(td);
    r.one_at_a_time_mbs = mb / seconds(single);
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    options o;
    // Bad arguments exit with 2, a failed round trip with 1.
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr, "usage: cz_bench [--ours-only] [--mb N] [--block BYTES (64-65560)] [--seed S]\n");
        return 2;
    }
    std::vector<uint8_t> data = tarvik::testdata::make_event_file(size_t(o.mb * 1e6), o.block, o.seed);
    size_t blocks = data.size() / o.block;
    double h0 = 0, h1 = 0;
    for (size_t i = 0; i < blocks; i++)
        block_entropy(data.data() + i * o.block, o.block, h0, h1);
    std::printf("%zu blocks of %zu bytes, %.1f MB of generated event data\n\n", blocks, o.block,
                double(data.size()) / 1e6);
    std::printf("%-22s %8s %14s %16s\n", "coder", "ratio", "compress MB/s", "decompress MB/s");
    // Input size in bits over entropy bits is the best ratio each order's model could reach;
    // entropy of half the bits gives 2.
    double bits = 8.0 * double(blocks * o.block);
    std::printf("%-22s %8.3f %14s %16s\n", "order-0 entropy", bits / h0, "-", "-");
    std::printf("%-22s %8.3f %14s %16s\n", "order-1 entropy", bits / h1, "-", "-");
    std::vector<std::string> notes;
    bool all_exact = true;
    std::vector<codec> codecs = all_codecs(notes);
    // Keeps only the first codec, ours.
    if (o.ours_only)
        codecs.resize(1);
    for (const codec &c : codecs) {
        row r = measure(c, data, o.block);
        all_exact = all_exact && r.exact;
        std::printf("%-22s %8.3f %14.1f %16.1f%s\n", c.name.c_str(), r.ratio, r.compress_mbs,
                    r.decompress_mbs, r.exact ? "" : "   ROUND TRIP FAILED");
        // Pair decoders get a second line with their one-block-at-a-time decode speed.
        if (c.decompress_pair)
            std::printf("%-22s %8s %14s %16.1f   (one block at a time)\n", "", "", "", r.one_at_a_time_mbs);
        // A hash of all of our coded bytes: equal digests on the same data mean equal coded
        // output.
        if (c.name == "tarvik cz")
            std::printf("%-22s payload digest %016llx\n", "", (unsigned long long)r.digest);
    }
    for (const std::string &n : notes)
        std::printf("note: %s\n", n.c_str());
    std::printf("\nratio: input bytes / coded bytes (ours with its 24-byte block header); MB = 10^6 bytes;\n"
                "speed: input MB per second of this thread's CPU time, block by block; ours decodes two\n"
                "blocks at a time in this thread, as the runtime's reader does\n");
    return all_exact ? 0 : 1;
}
