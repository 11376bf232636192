#include "qsmodel.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tarvik::cz {

namespace {

// Tables start on 16-byte boundaries, so that the rescale reads and writes them in whole words.
constexpr size_t padded(size_t entries) { return (entries + 7) & ~size_t(7); }

size_t search_entries(const qsmodel *m) { return size_t(m->cumfreq[m->nsym] >> m->search_shift); }

} // namespace

int initqsmodel(qsmodel *m, int nsym, int log2_total, int max_interval, const int *init, int compress)
{
    *m = qsmodel{};
    if (nsym < 2 || nsym > 65535 || log2_total < 1 || log2_total > 15 || nsym > (1 << log2_total) ||
        max_interval < 1)
        return 0;
    if (!compress && (nsym > search_max_symbols || log2_total > search_max_log2_total))
        return 0;
    m->nsym = nsym;
    m->max_interval = max_interval;
    m->search_shift = log2_total > search_table_bits ? log2_total - search_table_bits : 0;
    // One area per model: the cumulative frequencies, the counts and the decoder's search table.
    size_t table = padded(size_t(nsym) + 1);
    size_t search = compress ? 0 : padded(size_t((1 << log2_total) >> m->search_shift) + 1) / 2;
    uint16_t *area = new (std::nothrow) uint16_t[2 * table + search]();
    if (!area)
        return 0;
    m->cumfreq = area;
    m->counts = area + table;
    m->search_index = compress ? nullptr : reinterpret_cast<uint8_t *>(area + 2 * table);
    m->cumfreq[nsym] = uint16_t(1 << log2_total);
    m->cumfreq[0] = 0;
    m->counts[nsym] = 0;
    resetqsmodel(m, init);
    return 1;
}

void resetqsmodel(qsmodel *m, const int *init)
{
    int total = m->cumfreq[m->nsym];
    m->interval = (m->nsym >> 4) | 2;
    m->carry_left = 0;
    for (int i = 0; i < m->nsym; i++) {
        if (init)
            m->counts[i] = uint16_t(init[i]);
        else
            m->counts[i] = uint16_t(total / m->nsym + (i < total % m->nsym ? 1 : 0));
    }
    dorescale(m);
}

void deleteqsmodel(qsmodel *m)
{
    delete[] m->cumfreq;
    *m = qsmodel{};
}

void copyqsmodel(qsmodel *dst, const qsmodel *src)
{
    dst->updates_left = src->updates_left;
    dst->carry_left = src->carry_left;
    dst->interval = src->interval;
    dst->increment = src->increment;
    std::memcpy(dst->cumfreq, src->cumfreq, sizeof(uint16_t) * (src->nsym + 1));
    std::memcpy(dst->counts, src->counts, sizeof(uint16_t) * (src->nsym + 1));
    if (dst->search_index && src->search_index)
        std::memcpy(dst->search_index, src->search_index, search_entries(src));
}

namespace {

[[noreturn]] void rescale_failed(qsmodel *m, int left)
{
    std::fprintf(stderr, "BUG: rescaling left %d total frequency\n", left);
    deleteqsmodel(m);
    std::exit(1);
}

// The rebuilds work on 16 bytes at a time where the compiler has vector types (GCC and Clang,
// SSE2 on x86-64); elsewhere, and for the entries after the last whole vector, one at a time.
#if defined(__GNUC__)
#define TARVIK_QS_VECTORS 1
using u8x16 = uint8_t __attribute__((vector_size(16)));
using u16x8 = uint16_t __attribute__((vector_size(16)));
using u32x4 = uint32_t __attribute__((vector_size(16)));

template <class V> V load(const void *p)
{
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V> void store(void *p, V v) { std::memcpy(p, &v, sizeof v); }

struct rebuild_sums {
    u16x8 carry = {};      // sum of the counts so far, in every lane
    u32x4 exact = {};      // the same sum, in lanes that cannot overflow
    u16x8 halved = {};     // the counts after halving
};

// Eight counts: their cumulative frequencies, then their halves.
void rebuild_vector(uint16_t *cf, uint16_t *c, rebuild_sums &s)
{
    const u16x8 zero = {}, one = zero + 1;
    u16x8 x = load<u16x8>(c);
    u16x8 p = x + __builtin_shufflevector(x, zero, 8, 0, 1, 2, 3, 4, 5, 6);
    p += __builtin_shufflevector(p, zero, 8, 8, 0, 1, 2, 3, 4, 5);
    p += __builtin_shufflevector(p, zero, 8, 8, 8, 8, 0, 1, 2, 3);
    store(cf, p - x + s.carry);
    s.carry += __builtin_shufflevector(p, p, 7, 7, 7, 7, 7, 7, 7, 7);
    u32x4 w = (u32x4)x;
    s.exact += (w & 0xFFFF) + (w >> 16);
    u16x8 h = (x >> 1) | one;
    store(c, h);
    s.halved += h;
}

// The largest of each entry and all entries before it, carry included.
u8x16 running_max(u8x16 x, u8x16 carry)
{
    const u8x16 z = {};
    u8x16 y = __builtin_shufflevector(x, z, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14);
    x = x > y ? x : y;
    y = __builtin_shufflevector(x, z, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13);
    x = x > y ? x : y;
    y = __builtin_shufflevector(x, z, 16, 16, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    x = x > y ? x : y;
    y = __builtin_shufflevector(x, z, 16, 16, 16, 16, 16, 16, 16, 16, 0, 1, 2, 3, 4, 5, 6, 7);
    x = x > y ? x : y;
    return x > carry ? x : carry;
}
#endif

// cumfreq[i] becomes the sum of the counts below i and every count is halved, keeping at least 1.
// The counts must add up to the total exactly, which is the model's consistency check.
void rebuild_cumfreq(qsmodel *m)
{
    const int n = m->nsym, total = m->cumfreq[n];
    uint16_t *c = m->counts, *cf = m->cumfreq;
    const int first = c[0];
    uint64_t sum = 0;
    uint32_t halved = 0;
    int i = 0;
#ifdef TARVIK_QS_VECTORS
    rebuild_sums s;
    for (; i + 8 <= n; i += 8)
        rebuild_vector(cf + i, c + i, s);
    for (int l = 0; l < 4; l++)
        sum += s.exact[l];
    for (int l = 0; l < 8; l++)
        halved += s.halved[l];
#endif
    for (; i < n; i++) {
        cf[i] = uint16_t(sum);
        sum += c[i];
        c[i] = uint16_t((c[i] >> 1) | 1);
        halved += c[i];
    }
    cf[n] = uint16_t(total);
    if (sum != uint64_t(total))
        rescale_failed(m, int(total - int64_t(sum) + first));
    int missing = total - int(halved);
    m->increment = missing / m->interval;
    m->carry_left = missing % m->interval;
    m->updates_left = m->interval - m->carry_left;
}

// Entry j is the symbol whose interval holds the middle of its bucket, (j << search_shift) plus
// half a bucket: the last symbol whose interval starts at or below it (255 stands for any symbol
// above). Each symbol is written at the first entry whose middle its interval reaches, a later
// symbol overwriting an earlier one there; then every entry takes the largest symbol written at
// or before it.
void rebuild_search_index(qsmodel *m)
{
    const uint16_t *cf = m->cumfreq;
    uint8_t *t = m->search_index;
    const int shift = m->search_shift, half = (1 << shift) >> 1, entries = cf[m->nsym] >> shift;
    const int round = half ? half - 1 : 0;
    const int symbols = m->nsym < 256 ? m->nsym : 256;
    std::memset(t, 0, size_t(entries) + 1);
    int i = 0, j = 0;
    uint8_t top = 0;
#ifdef TARVIK_QS_VECTORS
    // The entries of eight symbols at once, taken out of the vector as two words (a shift by a
    // variable count, one symbol at a time, costs three times as much).
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= symbols; i += 8) {
            u16x8 at = (load<u16x8>(cf + i) + uint16_t(round)) >> shift;
            uint64_t w[2];
            std::memcpy(w, &at, sizeof w);
            for (int h = 0; h < 2; h++) {
                uint8_t sym = uint8_t(i + 4 * h);
                t[w[h] & 0xFFFF] = sym;
                t[(w[h] >> 16) & 0xFFFF] = uint8_t(sym + 1);
                t[(w[h] >> 32) & 0xFFFF] = uint8_t(sym + 2);
                t[w[h] >> 48] = uint8_t(sym + 3);
            }
        }
    }
#endif
    for (; i < symbols; i++)
        t[(cf[i] + round) >> shift] = uint8_t(i);
#ifdef TARVIK_QS_VECTORS
    u8x16 carry = {};
    for (; j + 16 <= entries; j += 16) {
        u8x16 x = running_max(load<u8x16>(t + j), carry);
        store(t + j, x);
        carry = __builtin_shufflevector(x, x, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15);
    }
    top = carry[0];
#endif
    for (; j < entries; j++) {
        top = t[j] > top ? t[j] : top;
        t[j] = top;
    }
}

} // namespace

void dorescale(qsmodel *m)
{
    if (m->carry_left) {
        m->increment++;
        m->updates_left = m->carry_left;
        m->carry_left = 0;
        return;
    }
    if (m->interval < m->max_interval) {
        m->interval <<= 1;
        if (m->interval > m->max_interval)
            m->interval = m->max_interval;
    }
    rebuild_cumfreq(m);
    if (m->search_index)
        rebuild_search_index(m);
}

} // namespace tarvik::cz
