/*
 * Builds the list of codecs the bench compares: this project's block coder, then zstd, xz and gzip
 * rows when those libraries were found at build time. Each codec is a name with callable members
 * that compress, decompress and bound one block, and one more member that decodes two blocks at
 * once. The callables capture their library contexts through shared_ptr, so every copy of a codec
 * uses the same contexts, and the last copy frees them. Compress and decompress return the output
 * byte count, or 0 when the library reports a failure.
 */
#include "codecs.h"

#include <memory>

#include "block_coder.h"

#ifdef TARVIK_HAVE_ZSTD
#include <zstd.h>
#endif
#ifdef TARVIK_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef TARVIK_HAVE_ZLIB
#include <zlib.h>
#endif

namespace tarvik::bench {

namespace {

// Our blocks as the plug-in writes them: the 24-byte header counts against our ratio.
codec tarvik_codec()
{
    // Held through shared_ptr so the lambdas keep the coder state alive after this function
    // returns.
    auto c = std::make_shared<cz::compressor>();
    auto d = std::make_shared<cz::decompressor>();
    cz::open_compressor(*c);
    cz::open_decompressor(*d);
    // The zstd, xz and gzip codecs never set decompress_pair, so for them it stays null as set
    // here.
    codec k{"tarvik cz", nullptr, nullptr, nullptr, nullptr};
    k.compress = [c](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        // The payload is written past room left for the header, and the header is packed once the
        // payload size is known. For example, a 1000-byte payload returns 1024 with the 24-byte
        // header.
        long p = cz::compress_block(*c, in, n, out + cz::header_bytes, cap - cz::header_bytes);
        if (p < 0)
            return 0;
        cz::pack_header(out, uint32_t(p));
        return cz::header_bytes + size_t(p);
    };
    k.decompress = [d](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        cz::block_result r = cz::decode_cz_block(*d, in, n, out, cap);
        // A block counts only when both its header and its payload decode ok; anything else is 0.
        return r.header == cz::header_status::ok && r.payload == cz::decode_status::ok ? r.out_bytes : 0;
    };
    // The bound includes the header, so a buffer of this size fits the whole block that compress
    // writes.
    k.bound = [](size_t n) { return cz::header_bytes + cz::compress_bound(n); };
    // A second decompressor so the two blocks of a pair are decoded with separate state; d is also
    // the one the single decompress uses.
    auto d2 = std::make_shared<cz::decompressor>();
    cz::open_decompressor(*d2);
    k.decompress_pair = [d, d2](const uint8_t *const in[2], const size_t n[2], uint8_t *const out[2],
                                size_t cap, size_t done[2]) {
        cz::block_job job[2];
        for (int i = 0; i < 2; i++) {
            uint32_t nbytes = 0;
            // A block shorter than the header, or whose header fails the check, is handed on with
            // length 0 rather than dropped, so the pair call still gets two jobs.
            bool ok = n[i] >= cz::header_bytes &&
                      cz::check_header(in[i], n[i] - cz::header_bytes, nbytes) == cz::header_status::ok;
            job[i] = {in[i] + cz::header_bytes, ok ? nbytes : 0, out[i], cap};
        }
        cz::decode_result r[2];
        cz::decompress_pair(*d, *d2, job[0], job[1], r);
        for (int i = 0; i < 2; i++)
            done[i] = r[i].status == cz::decode_status::ok ? r[i].out_bytes : 0;
    };
    return k;
}

#ifdef TARVIK_HAVE_ZSTD
codec zstd_codec(int level)
{
    // Each context is released with its library free function when the last codec copy goes.
    std::shared_ptr<ZSTD_CCtx> cc(ZSTD_createCCtx(), ZSTD_freeCCtx);
    std::shared_ptr<ZSTD_DCtx> dc(ZSTD_createDCtx(), ZSTD_freeDCtx);
    codec k{"zstd -" + std::to_string(level), nullptr, nullptr, nullptr, nullptr};
    k.compress = [cc, level](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        size_t r = ZSTD_compressCCtx(cc.get(), out, cap, in, n, level);
        // zstd error codes are turned into 0.
        return ZSTD_isError(r) ? 0 : r;
    };
    k.decompress = [dc](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        size_t r = ZSTD_decompressDCtx(dc.get(), out, cap, in, n);
        return ZSTD_isError(r) ? 0 : r;
    };
    k.bound = [](size_t n) { return ZSTD_compressBound(n); };
    return k;
}
#endif

#ifdef TARVIK_HAVE_LZMA
// One encoder and one decoder stream, set up again for every block; liblzma keeps their memory.
size_t lzma_run(lzma_stream *s, const uint8_t *in, size_t n, uint8_t *out, size_t cap)
{
    // The whole block goes through in one LZMA_FINISH call, and only LZMA_STREAM_END counts. The
    // result is the output used; for example, cap 4096 with 3000 bytes left gives 1096. Output
    // that does not fit gives 0.
    s->next_in = in;
    s->avail_in = n;
    s->next_out = out;
    s->avail_out = cap;
    lzma_ret r = lzma_code(s, LZMA_FINISH);
    return r == LZMA_STREAM_END ? cap - s->avail_out : 0;
}

codec xz_codec(uint32_t preset)
{
    auto end = [](lzma_stream *s) { lzma_end(s); delete s; };
    std::shared_ptr<lzma_stream> enc(new lzma_stream(LZMA_STREAM_INIT), end);
    std::shared_ptr<lzma_stream> dec(new lzma_stream(LZMA_STREAM_INIT), end);
    codec k{"xz -" + std::to_string(preset), nullptr, nullptr, nullptr, nullptr};
    k.compress = [enc, preset](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        // The encoder is set up again on the same stream for every block, so blocks do not depend
        // on one another.
        if (lzma_easy_encoder(enc.get(), preset, LZMA_CHECK_CRC64) != LZMA_OK)
            return 0;
        return lzma_run(enc.get(), in, n, out, cap);
    };
    k.decompress = [dec](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        // No memory limit and no decoder flags.
        if (lzma_stream_decoder(dec.get(), UINT64_MAX, 0) != LZMA_OK)
            return 0;
        return lzma_run(dec.get(), in, n, out, cap);
    };
    k.bound = [](size_t n) { return lzma_stream_buffer_bound(n); };
    return k;
}
#endif

#ifdef TARVIK_HAVE_ZLIB
codec gzip_codec(int level)
{
    auto dend = [](z_stream *s) { deflateEnd(s); delete s; };
    auto iend = [](z_stream *s) { inflateEnd(s); delete s; };
    std::shared_ptr<z_stream> def(new z_stream{}, dend), inf(new z_stream{}, iend);
    // Adding 16 to windowBits makes zlib write, and inflate expect, a gzip wrapper around each
    // block.
    deflateInit2(def.get(), level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    inflateInit2(inf.get(), 15 + 16);
    codec k{"gzip -" + std::to_string(level), nullptr, nullptr, nullptr, nullptr};
    k.compress = [def](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        // The reset makes every block a separate gzip stream with the level set above.
        deflateReset(def.get());
        def->next_in = const_cast<Bytef *>(in);
        def->avail_in = uInt(n);
        def->next_out = out;
        def->avail_out = uInt(cap);
        return deflate(def.get(), Z_FINISH) == Z_STREAM_END ? cap - def->avail_out : 0;
    };
    k.decompress = [inf](const uint8_t *in, size_t n, uint8_t *out, size_t cap) -> size_t {
        inflateReset(inf.get());
        inf->next_in = const_cast<Bytef *>(in);
        inf->avail_in = uInt(n);
        inf->next_out = out;
        inf->avail_out = uInt(cap);
        return inflate(inf.get(), Z_FINISH) == Z_STREAM_END ? cap - inf->avail_out : 0;
    };
    // The bound is taken from the deflate stream's own settings, plus 32 bytes.
    k.bound = [def](size_t n) { return size_t(deflateBound(def.get(), uLong(n))) + 32; };
    return k;
}
#endif

} // namespace

// Rows come in a fixed order: this project's coder, zstd at levels 1, 3 and 19, xz 6, then gzip 6.
// Each missing library adds a note to notes instead of its rows, and existing notes are kept.
std::vector<codec> all_codecs(std::vector<std::string> &notes)
{
    std::vector<codec> list{tarvik_codec()};
    (void)notes;   // used only when a library is missing
#ifdef TARVIK_HAVE_ZSTD
    for (int level : {1, 3, 19})
        list.push_back(zstd_codec(level));
#else
    notes.push_back("zstd rows skipped: libzstd was not found at build time");
#endif
#ifdef TARVIK_HAVE_LZMA
    list.push_back(xz_codec(6));
#else
    notes.push_back("xz row skipped: liblzma was not found at build time");
#endif
#ifdef TARVIK_HAVE_ZLIB
    list.push_back(gzip_codec(6));
#else
    notes.push_back("gzip row skipped: zlib was not found at build time");
#endif
    return list;
}

} // namespace tarvik::bench
