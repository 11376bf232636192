#include "block_coder.h"

#include <cstring>

#include "range_coder.h"

namespace tarvik::cz {

const char coderversion[] = "tarvik range coder 1.0 (order-1 quasistatic models, 257 symbols)";

// Every model starts a block in the same state, so a reset is a copy of one model reset once.
// The template keeps a search table, which a compression model simply does not copy.
static const qsmodel *reset_template()
{
    static const qsmodel *t = [] () -> const qsmodel * {
        static qsmodel m;
        if (!initqsmodel(&m, model_symbols, log2_total, max_interval, nullptr, 0)) {
            deleteqsmodel(&m);
            return nullptr;
        }
        return &m;
    }();
    return t;
}

template <class Coder> static void close_models(Coder &c)
{
    for (qsmodel &m : c.model)
        deleteqsmodel(&m);
    c.open = false;
}

template <class Coder> static bool open_models(Coder &c, int compress)
{
    if (c.open)
        return true;
    if (!reset_template())
        return false;
    std::memset(c.dirty, 0, sizeof c.dirty);
    for (qsmodel &m : c.model) {
        if (!initqsmodel(&m, model_symbols, log2_total, max_interval, nullptr, compress)) {
            close_models(c);
            return false;
        }
    }
    c.open = true;
    return true;
}

template <class Coder> static void reset_models(Coder &c)
{
    const qsmodel *t = reset_template();
    for (int k = 0; k < model_count; k++) {
        if (c.dirty[k]) {
            copyqsmodel(&c.model[k], t);
            c.dirty[k] = 0;
        }
    }
}

compressor::~compressor() { close_models(*this); }
decompressor::~decompressor() { close_models(*this); }
bool open_compressor(compressor &c) { return open_models(c, 1); }
bool open_decompressor(decompressor &d) { return open_models(d, 0); }
void close_compressor(compressor &c) { close_models(c); }
void close_decompressor(decompressor &d) { close_models(d); }

// The encoder of range_coder.h with the same arithmetic, arranged for the block loop: a byte
// whose value a carry may still change is written at once and the carry, when it comes, is added
// into the bytes already written (through any 0xFF bytes, which it turns to 0x00). That writes
// what the pending-byte count writes. Normalisation follows each symbol instead of preceding the
// next; after a symbol range is at least 2^11, so it takes at most two bytes, which are stored
// whether or not they are kept.
namespace {

struct block_encoder {
    uint32_t low = 0;
    uint32_t range = coder_top;
    uint8_t *start;
    uint8_t *next;

    explicit block_encoder(uint8_t *out) : start(out), next(out + 1) { out[0] = 0; }

    void add_carry()
    {
        uint8_t *p = next - 1;
        while (*p == 0xFF)
            *p-- = 0;
        ++*p;
    }

    void normalize()
    {
        if (low & coder_top) {
            add_carry();
            low &= coder_top - 1;
        }
        uint32_t n = uint32_t(range <= coder_bottom) + uint32_t(range <= (coder_bottom >> 8));
        uint32_t shift = 8 * n;
        next[0] = uint8_t(low >> coder_shift);
        next[1] = uint8_t(low >> (coder_shift - 8));
        next += n;
        low = (low << shift) & (coder_top - 1);
        range <<= shift;
    }

    // Any symbol but the last one of the model.
    void encode(uint32_t freq, uint32_t below)
    {
        uint32_t r = range >> log2_total;
        low += r * below;
        range = r * freq;
        normalize();
    }

    void encode_last(uint32_t below)
    {
        uint32_t r = range >> log2_total;
        low += r * below;
        range -= r * below;
        normalize();
    }

    // The closing bytes of done_range_encoding; returns the byte count.
    size_t finish()
    {
        uint32_t count = uint32_t(next - start - 1) + 5;
        uint32_t t = low >> coder_shift;
        if ((low & (coder_bottom - 1)) >= ((count & 0xFFFFFF) >> 1))
            t++;
        if (t > 0xFF)
            add_carry();
        next[0] = uint8_t(t);
        next[1] = uint8_t(count >> 16);
        next[2] = uint8_t(count >> 8);
        next[3] = uint8_t(count);
        next += 4;
        return size_t(next - start);
    }
};

} // namespace

long compress_block(compressor &c, const uint8_t *in, size_t length, uint8_t *out, size_t capacity)
{
    if (!c.open || capacity < compress_bound(length))
        return -1;
    reset_models(c);
    block_encoder e(out);
    unsigned k = 0;
    for (size_t i = 0; i < length; i++) {
        unsigned b = in[i];
        qsmodel *m = &c.model[k];
        uint32_t below = m->cumfreq[b];
        e.encode(m->cumfreq[b + 1] - below, below);
        qsupdate(m, int(b));
        c.dirty[k] = 1;
        k = b;
    }
    e.encode_last(c.model[k].cumfreq[end_symbol]);
    size_t n = e.finish();
    size_t padded = round_up4(n);
    std::memset(out + n, 0, padded - n);
    return long(padded);
}

// A whole payload starts with the coder's first byte 0, ends its coded part with the coder's byte
// count and pads with zeros to the next multiple of 4.
static bool payload_closes(const uint8_t *payload, size_t nbytes, size_t code_bytes)
{
    if (code_bytes < 5 || payload[0] != 0 || round_up4(code_bytes) != nbytes)
        return false;
    const uint8_t *p = payload + code_bytes - 3;
    if (((size_t(p[0]) << 16) | (size_t(p[1]) << 8) | p[2]) != (code_bytes & 0xFFFFFF))
        return false;
    for (size_t i = code_bytes; i < nbytes; i++)
        if (payload[i])
            return false;
    return true;
}

namespace {

constexpr int search_shift = log2_total - search_table_bits;
constexpr uint32_t total = 1u << log2_total;
constexpr uint32_t search_entries = total >> search_shift;

// The decoder of range_coder.h for the block loop, its state in locals. After a symbol, range is
// at least 2^11, so normalisation takes at most two bytes; while four input bytes are left from
// the last one read, they are taken in one big-endian word and the state after none, one and two
// bytes is chosen without a loop. The rarer paths are functions of their own, which keeps the
// loop's registers for the loop.
struct decoder_state {
    uint32_t low;
    uint32_t range;
    size_t codelen;   // bytes asked for so far
};

[[gnu::noinline]] decoder_state normalize_near_end(decoder_state st, const uint8_t *in, size_t insize)
{
    range_coder rc;
    rc.low = st.low;
    rc.range = st.range;
    rc.inbuf = in;
    rc.insize = insize;
    rc.codelen = st.codelen;
    rc.carry_byte = st.codelen - 1 < insize ? in[st.codelen - 1] : 0;
    dec_normalize(rc);
    return {rc.low, rc.range, rc.codelen};
}

inline decoder_state normalize(decoder_state st, const uint8_t *in, size_t insize)
{
    if (st.codelen + 3 > insize)
        return normalize_near_end(st, in, insize);
    const uint8_t *p = in + st.codelen - 1;
    uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    bool one = st.range <= coder_bottom, two = st.range <= (coder_bottom >> 8);
    uint32_t low1 = st.low << 8 | ((word >> 17) & 0xFF);
    uint32_t low2 = st.low << 16 | ((word >> 9) & 0xFFFF);
    uint32_t range1 = st.range << 8, range2 = st.range << 16;
    uint32_t low = one ? low1 : st.low, range = one ? range1 : st.range;
    return {two ? low2 : low, two ? range2 : range, st.codelen + size_t(one) + size_t(two)};
}

// The symbol of frequency f when the search table's symbol s is not it: one of the symbols before
// or after s. A frequency past the total (only damaged data gives one) is taken as the last one.
[[gnu::noinline]] unsigned symbol_near(const qsmodel *m, unsigned s, uint32_t f)
{
    if (f >= total) {
        f = total - 1;
        s = m->search_index[search_entries - 1];
    }
    while (f < m->cumfreq[s])
        s--;
    while (f >= m->cumfreq[s + 1])
        s++;
    return s;
}

} // namespace

decode_result decompress_block(decompressor &d, const uint8_t *payload, size_t nbytes, uint8_t *out,
                               size_t capacity)
{
    if (!d.open)
        return {decode_status::not_open, 0, 0};
    reset_models(d);
    range_coder start;
    start_range_decoding(start, payload, nbytes);
    dec_normalize(start);
    decoder_state st{start.low, start.range, start.codelen};
    size_t n = 0;
    unsigned k = 0;
    for (;;) {
        if (st.codelen > nbytes)
            return {decode_status::truncated, n, st.codelen};
        qsmodel *m = &d.model[k];
        uint32_t aux = st.range >> log2_total;
        uint32_t f = st.low / aux;
        const uint16_t *cf = m->cumfreq;
        unsigned s = m->search_index[(f >> search_shift) & (search_entries - 1)];
        uint32_t below = cf[s], next = cf[s + 1];
        if (f - below >= next - below) {   // f below s, past it, or past the total
            s = symbol_near(m, s, f);
            below = cf[s];
            next = cf[s + 1];
        }
        st.low -= aux * below;
        if (s == end_symbol) {
            st.range -= aux * below;
            break;
        }
        st.range = aux * (next - below);
        if (n == capacity)
            return {decode_status::output_full, n, st.codelen};
        out[n++] = uint8_t(s);
        qsupdate(m, int(s));
        d.dirty[k] = 1;
        k = s;
        st = normalize(st, payload, nbytes);
    }
    st = normalize_near_end(st, payload, nbytes);
    if (st.codelen > nbytes)
        return {decode_status::truncated, n, st.codelen};
    if (!payload_closes(payload, nbytes, st.codelen))
        return {decode_status::corrupt, n, st.codelen};
    return {decode_status::ok, n, st.codelen};
}

const char *decode_status_text(decode_status s)
{
    switch (s) {
    case decode_status::ok: return "whole";
    case decode_status::truncated: return "payload ends before its coded data";
    case decode_status::output_full: return "no end symbol within the output bound";
    case decode_status::corrupt: return "payload does not close with its byte count and padding";
    case decode_status::not_open: return "decompressor has no models";
    }
    return "unknown status";
}

static compressor process_compressor;
static decompressor process_decompressor;

int do_compress_init(int flag)
{
    return (flag ? open_compressor(process_compressor) : open_decompressor(process_decompressor)) ? 0 : -1;
}

int do_compress_reinit(int flag)
{
    if (do_compress_init(flag) != 0)
        return -1;
    if (flag)
        reset_models(process_compressor);
    else
        reset_models(process_decompressor);
    return 0;
}

void do_compress_tidy()
{
    close_compressor(process_compressor);
    close_decompressor(process_decompressor);
}

long do_compress(const uint8_t *in, uint8_t *out, long *length)
{
    if (*length < 0 || do_compress_init(1) != 0)
        return -1;
    size_t n = size_t(*length);
    *length = compress_block(process_compressor, in, n, out, compress_bound(n));
    return *length;
}

int do_decompress(const uint8_t *in, size_t in_bytes, uint8_t *out, size_t out_capacity, long *length)
{
    if (do_compress_init(0) != 0)
        return -1;
    decode_result r = decompress_block(process_decompressor, in, in_bytes, out, out_capacity);
    *length = long(r.out_bytes);
    return r.status == decode_status::ok ? 0 : -1;
}

} // namespace tarvik::cz
