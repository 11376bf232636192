#include "block_coder.h"

#include <cstring>
#include <new>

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

void coder_deleter::operator()(compressor *c) const { delete c; }
void coder_deleter::operator()(decompressor *d) const { delete d; }

compressor_ptr new_compressor()
{
    compressor_ptr c(new (std::nothrow) compressor);
    if (c && !open_compressor(*c))
        c.reset();
    return c;
}

decompressor_ptr new_decompressor()
{
    decompressor_ptr d(new (std::nothrow) decompressor);
    if (d && !open_decompressor(*d))
        d.reset();
    return d;
}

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

// Alone, a block decodes fastest with branches that choose the number of bytes: the processor
// guesses, and while it guesses right the next division need not wait. With two blocks in turn a
// wrong guess, about one in three, throws away the other block's work as well, so there the
// choice is made with masks.
template <bool paired>
[[gnu::always_inline]] inline decoder_state normalize(decoder_state st, const uint8_t *in, size_t insize)
{
    if (st.codelen + 3 > insize)
        return normalize_near_end(st, in, insize);
    const uint8_t *p = in + st.codelen - 1;
    uint32_t word = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    uint32_t low1 = st.low << 8 | ((word >> 17) & 0xFF);
    uint32_t low2 = st.low << 16 | ((word >> 9) & 0xFFFF);
    if constexpr (!paired) {
        bool one = st.range <= coder_bottom, two = st.range <= (coder_bottom >> 8);
        uint32_t range1 = st.range << 8, range2 = st.range << 16;
        uint32_t low = one ? low1 : st.low, range = one ? range1 : st.range;
        return {two ? low2 : low, two ? range2 : range, st.codelen + size_t(one) + size_t(two)};
    } else {
        uint32_t m1 = 0u - uint32_t(st.range <= coder_bottom);
        uint32_t m2 = 0u - uint32_t(st.range <= (coder_bottom >> 8));
        uint32_t low = (st.low & ~m1) | (low1 & m1);
        uint32_t range = (st.range & ~m1) | ((st.range << 8) & m1);
        low = (low & ~m2) | (low2 & m2);
        range = (range & ~m2) | ((st.range << 16) & m2);
        return {low, range, st.codelen + (m1 & 1) + (m2 & 1)};
    }
}

// The symbol of frequency f when the search table's symbol is not it. A frequency past the total
// (only damaged data gives one) is taken as the last one.
[[gnu::noinline]] unsigned symbol_of(const qsmodel *m, uint32_t f)
{
    return unsigned(qsgetsym(m, int(f < total ? f : total - 1)));
}

// One payload being decoded: its coder state, its model set and where its bytes go.
struct decode_stream {
    decompressor *d;
    const uint8_t *payload;
    size_t nbytes;
    uint8_t *out;
    size_t capacity;
    decoder_state st;
    size_t n;
    unsigned k;
    decode_status status;
};

decode_stream start_stream(decompressor &d, const block_job &job)
{
    reset_models(d);
    range_coder start;
    start_range_decoding(start, job.payload, job.nbytes);
    dec_normalize(start);
    return {&d, job.payload, job.nbytes, job.out, job.capacity, {start.low, start.range, start.codelen}, 0, 0,
            decode_status::ok};
}

// Decodes one symbol; false when the stream has stopped: at the end symbol (status ok) or at an
// error (its status). In a pair, a search entry that misses by one symbol is mended without a
// branch, for the same reason as in normalize.
template <bool paired> [[gnu::always_inline]] inline bool step(decode_stream &x)
{
    if (x.st.codelen > x.nbytes) {
        x.status = decode_status::truncated;
        return false;
    }
    qsmodel *m = &x.d->model[x.k];
    uint32_t aux = x.st.range >> log2_total;
    uint32_t f = x.st.low / aux;
    const uint16_t *cf = m->cumfreq;
    unsigned s = m->search_index[(f >> search_shift) & (search_entries - 1)];
    uint32_t below = cf[s], next = cf[s + 1];
    if constexpr (paired) {
        s = s + unsigned(f >= next) - unsigned(f < below);
        below = cf[s];
        next = cf[s + 1];
    }
    if (f - below >= next - below) {   // f below s, past it, or past the total
        s = symbol_of(m, f);
        below = cf[s];
        next = cf[s + 1];
    }
    x.st.low -= aux * below;
    if (s == end_symbol) {
        x.st.range -= aux * below;
        return false;
    }
    x.st.range = aux * (next - below);
    if (x.n == x.capacity) {
        x.status = decode_status::output_full;
        return false;
    }
    x.out[x.n++] = uint8_t(s);
    qsupdate(m, int(s));
    x.d->dirty[x.k] = 1;
    x.k = s;
    x.st = normalize<paired>(x.st, x.payload, x.nbytes);
    return true;
}

decode_result finish_stream(decode_stream &x)
{
    if (x.status != decode_status::ok)
        return {x.status, x.n, x.st.codelen};
    x.st = normalize_near_end(x.st, x.payload, x.nbytes);
    if (x.st.codelen > x.nbytes)
        return {decode_status::truncated, x.n, x.st.codelen};
    if (!payload_closes(x.payload, x.nbytes, x.st.codelen))
        return {decode_status::corrupt, x.n, x.st.codelen};
    return {decode_status::ok, x.n, x.st.codelen};
}

} // namespace

decode_result decompress_block(decompressor &d, const uint8_t *payload, size_t nbytes, uint8_t *out,
                               size_t capacity)
{
    if (!d.open)
        return {decode_status::not_open, 0, 0};
    decode_stream x = start_stream(d, {payload, nbytes, out, capacity});
    while (step<false>(x)) {
    }
    return finish_stream(x);
}

void decompress_pair(decompressor &d0, decompressor &d1, const block_job &a, const block_job &b,
                     decode_result results[2])
{
    if (!d0.open || !d1.open || &d0 == &d1) {
        results[0] = decompress_block(d0, a.payload, a.nbytes, a.out, a.capacity);
        results[1] = decompress_block(d1, b.payload, b.nbytes, b.out, b.capacity);
        return;
    }
    decode_stream x = start_stream(d0, a), y = start_stream(d1, b);
    bool more_x, more_y;
    do {
        more_x = step<true>(x);
        more_y = step<true>(y);
    } while (more_x && more_y);
    while (more_x && (more_x = step<false>(x))) {
    }
    while (more_y && (more_y = step<false>(y))) {
    }
    results[0] = finish_stream(x);
    results[1] = finish_stream(y);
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
