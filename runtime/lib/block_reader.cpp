// The disc reader of Eurogam blocks: a 24-byte header whose TSEndian and DataEndian fields tell
// the byte order of the header and of the data words, then the data. A block that begins
// "EBYECOMP" is a compressed one: its header, then the range-coded event block.
#include "block_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "block_layout.h"
#include "tarvikblocks.h"
#include "tarvikcodec.h"

namespace tarvik {
namespace {

uint32_t swap32(uint32_t v)
{
    return __builtin_bswap32(v);
}

bool fits_16_bits(uint32_t v)
{
    return v <= 0xFFFFu;
}

// The data length as the header holds it, or -1 when the header's order field is unknown.
long header_nbytes(const ts_block_header &h)
{
    uint32_t raw = static_cast<uint32_t>(h.nbytes);
    switch (h.TSEndian) {
    case TS_ENDIAN_SAME:
        return raw;
    case TS_ENDIAN_OPPOSITE:
        return fits_16_bits(swap32(raw)) ? swap32(raw) : raw;
    case TS_ENDIAN_UNSTATED:
        return fits_16_bits(raw) ? raw : swap32(raw);
    default:
        return -1;
    }
}

// Whether the data words need their bytes swapped: 0 no, 1 yes, -1 unknown order field.
int data_swap(const ts_block_header &h)
{
    switch (h.DataEndian) {
    case TS_ENDIAN_SAME:
        return 0;
    case TS_ENDIAN_OPPOSITE:
        return 1;
    case TS_ENDIAN_UNSTATED:
        return static_cast<uint32_t>(h.nbytes) > 0x8000u ? 1 : 0;
    default:
        return -1;
    }
}

block_result fail(block_status s, std::string text)
{
    return {s, std::move(text)};
}

// The offset of another header inside the block, found by this header's name at an even offset
// after it; -1 when there is none. A name with a zero byte is not looked for, since zero fill
// would match it.
long inner_header(const unsigned char *bytes, size_t n)
{
    const size_t name_bytes = sizeof(ts_block_header::name);
    if (std::memchr(bytes, 0, name_bytes))
        return -1;
    const unsigned char *from = bytes + block_header_bytes;
    const unsigned char *end = bytes + n;
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), bytes, name_bytes);
        if (!hit)
            return -1;
        long at = static_cast<const unsigned char *>(hit) - bytes;
        if (at % 2 == 0)
            return at;
        from = static_cast<const unsigned char *>(hit) + 1;
    }
    return -1;
}

} // namespace

long eurogam_header_nbytes(const unsigned char *bytes)
{
    ts_block_header h;
    std::memcpy(&h, bytes, sizeof h);
    return header_nbytes(h);
}

block_result decode_eurogam_block(const unsigned char *bytes, size_t n, size_t block_length,
                                  std::vector<uint16_t> &words, bool look_inside)
{
    words.clear();
    if (n >= 4 && std::memcmp(bytes, "^^^^", 4) == 0)
        return {block_status::filler, {}};
    if (n < block_header_bytes)
        return fail(block_status::truncated, "the file ends inside a block header");
    ts_block_header h;
    std::memcpy(&h, bytes, sizeof h);
    long nbytes = header_nbytes(h);
    int swap = data_swap(h);
    if (nbytes < 0 || swap < 0)
        return fail(block_status::corrupt, "corrupt block header (unknown byte order " +
                                               std::to_string(h.TSEndian) + "/" +
                                               std::to_string(h.DataEndian) + ")");
    if ((nbytes & 1) || nbytes > longest_block_length)
        return fail(block_status::corrupt,
                    "corrupt block header (data length " + std::to_string(nbytes) + ")");
    if (static_cast<size_t>(nbytes) > block_length - block_header_bytes)
        return fail(block_status::misfit, "data length " + std::to_string(nbytes) + " does not fit a block of " +
                                              std::to_string(block_length) + " bytes: the file's blocks are longer");
    if (long at = look_inside ? inner_header(bytes, n) : -1; at >= 0)
        return fail(block_status::misfit, "another block header " + std::to_string(at) +
                                              " bytes into the block: the file's blocks are not " +
                                              std::to_string(block_length) + " bytes long");
    if (static_cast<size_t>(nbytes) > n - block_header_bytes)
        return fail(block_status::truncated, "the file ends inside a block (" +
                                                 std::to_string(n - block_header_bytes) + " of " +
                                                 std::to_string(nbytes) + " data bytes)");
    words.resize(static_cast<size_t>(nbytes) / 2);
    if (nbytes > 0)   // an empty vector may have no storage to copy into
        std::memcpy(words.data(), bytes + block_header_bytes, static_cast<size_t>(nbytes));
    if (swap)
        for (uint16_t &w : words)
            w = __builtin_bswap16(w);
    return {block_status::ok, {}};
}

namespace {

class disc_source : public block_source {
public:
    disc_source(int fd, std::string path, const block_layout &layout, const volatile std::sig_atomic_t *stop)
        : fd_(fd), path_(std::move(path)), buffer_(static_cast<size_t>(layout.length)), stop_(stop),
          packed_(layout.packed)
    {
        if (layout.found)
            layout_ = layout.text();
    }
    ~disc_source() override { ::close(fd_); }

    block_result next(std::vector<uint16_t> &words) override
    {
        if (ahead_)
            return take_ahead(words);
        if (done_)
            return {block_status::end, {}};
        long n = read_header();
        if (n == static_cast<long>(block_header_bytes) && cz::is_ebyecomp(buffer_.data(), size_t(n))) {
            block_number_++;
            return next_compressed(words);
        }
        if (n == static_cast<long>(block_header_bytes) && packed_ && !packed_length())
            return end_reading(fail(block_status::truncated, "corrupt block header in a file of packed blocks"));
        if (n == static_cast<long>(block_header_bytes) && buffer_.size() > size_t(n)) {
            long rest = read_full(buffer_.data() + n, buffer_.size() - size_t(n));
            n = rest < 0 ? rest : n + rest;
        }
        if (n == interrupted)
            return end_reading({block_status::end, {}});
        if (n < 0)
            return end_reading(fail(block_status::error, std::strerror(errno)));
        if (n == 0)
            return end_reading({block_status::end, {}});
        block_number_++;
        block_result r = decode_eurogam_block(buffer_.data(), static_cast<size_t>(n),
                                              buffer_.size(), words, first_block_);
        // A wrong block length shows in the first block read; a later block that does not fit is
        // a damaged one, skipped and counted like any other.
        if (r.status == block_status::misfit && !first_block_)
            r.status = block_status::corrupt;
        first_block_ = false;
        if (r.status == block_status::truncated || r.status == block_status::misfit ||
            static_cast<size_t>(n) < buffer_.size())
            done_ = true;
        return r;
    }
    long block_number() const override { return block_number_; }
    const std::string &name() const override { return path_; }
    std::string layout() const override { return layout_; }

    // Blocks of one length lie at known offsets; a file of packed or compressed blocks (whose
    // first header says so) must be read through.
    bool skip_to(long block) override
    {
        if (packed_ || block_number_ != 0 || block < 1 || is_compressed_file())
            return false;
        off_t at = off_t(block - 1) * off_t(buffer_.size());
        if (lseek(fd_, at, SEEK_SET) != at)
            return false;
        block_number_ = block - 1;
        first_block_ = false;
        return true;
    }

private:
    bool is_compressed_file()
    {
        unsigned char head[8];
        return pread(fd_, head, sizeof head, 0) == sizeof head && cz::is_ebyecomp(head, sizeof head);
    }

    // Sizes the buffer to the packed block whose header it holds; false when the header gives no
    // length to trust, and so no way to the next block.
    bool packed_length()
    {
        long nbytes = eurogam_header_nbytes(buffer_.data());
        if (nbytes < 0 || (nbytes & 1) || nbytes > longest_block_length ||
            std::memcmp(buffer_.data(), "^^^^", 4) == 0)
            return false;
        buffer_.resize(size_t(block_header_bytes + nbytes));
        return true;
    }

    bool first_block_ = true;
    // The bytes where a block header would be: those read ahead past a compressed block, or new.
    long read_header()
    {
        long want = static_cast<long>(std::min(buffer_.size(), size_t(block_header_bytes)));
        if (!peeked_)
            return read_full(buffer_.data(), size_t(want));
        peeked_ = false;
        errno = peeked_errno_;
        return peeked_n_;
    }

    // A compressed block whose header is in the buffer. Its payload decodes to a whole event
    // block of at most the writer's largest size. A header that cannot be trusted leaves no way
    // to the next block; a payload that does not decode is skipped, its length being known.
    // When another whole compressed block follows, the two are decoded together, which takes
    // less time than one after the other, and the second waits for the next call.
    block_result next_compressed(std::vector<uint16_t> &words)
    {
        words.clear();
        uint32_t nbytes = 0, nbytes2 = 0;
        block_result failed;
        if (!read_compressed(first_, nbytes, failed))
            return failed;
        if (!read_ahead(nbytes2))
            return decoded(cz::decompress_block(*first_.coder, first_.payload.data(), nbytes, first_.plain.data(),
                                                first_.plain.size()),
                           first_, words);
        cz::decode_result r[2];
        cz::decompress_pair(*first_.coder, *second_.coder,
                            {first_.payload.data(), nbytes, first_.plain.data(), first_.plain.size()},
                            {second_.payload.data(), nbytes2, second_.plain.data(), second_.plain.size()}, r);
        ahead_ = true;
        ahead_result_ = decoded(r[1], second_, ahead_words_);
        return decoded(r[0], first_, words);
    }

    struct coded_block {
        cz::decompressor_ptr coder;
        std::vector<unsigned char> payload, plain;
    };

    // Checks the header in the buffer and reads its payload into the slot; false with the
    // block's result when it cannot be had.
    bool read_compressed(coded_block &slot, uint32_t &nbytes, block_result &failed)
    {
        cz::header_status h = cz::check_header(buffer_.data(), UINT64_MAX, nbytes);
        if (h != cz::header_status::ok) {
            failed = end_reading(fail(block_status::truncated,
                                 std::string("corrupt compressed block header (") + cz::header_status_text(h) + ")"));
            return false;
        }
        if (!open_coder(slot)) {
            failed = end_reading(fail(block_status::error, "no memory for the decompressor"));
            return false;
        }
        long n = read_full(slot.payload.data(), nbytes);
        if (n == interrupted)
            failed = end_reading({block_status::end, {}});
        else if (n < 0)
            failed = end_reading(fail(block_status::error, std::strerror(errno)));
        else if (n < static_cast<long>(nbytes))
            failed = end_reading(fail(block_status::truncated, "the file ends inside a compressed block (" +
                                                              std::to_string(n) + " of " +
                                                              std::to_string(nbytes) + " bytes)"));
        return n >= 0 && n == static_cast<long>(nbytes);
    }

    // Reads the next header; true when it starts a compressed block whose payload is now in the
    // second slot. A compressed block that cannot be had gives its result at the next call; any
    // other bytes wait there as they were read.
    bool read_ahead(uint32_t &nbytes)
    {
        long n = read_header();
        if (n == static_cast<long>(block_header_bytes) && cz::is_ebyecomp(buffer_.data(), size_t(n))) {
            if (read_compressed(second_, nbytes, ahead_result_))
                return true;
            ahead_words_.clear();
            ahead_ = true;
            return false;
        }
        peeked_ = true;
        peeked_n_ = n;
        peeked_errno_ = errno;
        return false;
    }

    block_result take_ahead(std::vector<uint16_t> &words)
    {
        ahead_ = false;
        block_number_++;
        words.swap(ahead_words_);
        return ahead_result_;
    }

    static block_result decoded(const cz::decode_result &d, const coded_block &slot, std::vector<uint16_t> &words)
    {
        words.clear();
        if (d.status != cz::decode_status::ok)
            return fail(block_status::corrupt,
                        std::string("corrupt compressed block (") + cz::decode_status_text(d.status) + ")");
        // A compressed block carries its own length, so no block length can cut it.
        block_result r = decode_eurogam_block(slot.plain.data(), d.out_bytes, slot.plain.size(), words, false);
        // The file goes on after a whole compressed block, whatever was wrong inside it.
        if (r.status == block_status::truncated || r.status == block_status::misfit)
            r.status = block_status::corrupt;
        return r;
    }

    // A slot's decompressor and buffers, made when it is first needed.
    static bool open_coder(coded_block &slot)
    {
        if (!slot.coder) {
            slot.coder = cz::new_decompressor();
            if (!slot.coder)
                return false;
            slot.payload.resize(cz::max_payload_bytes);
            slot.plain.resize(cz::max_block_bytes);
        }
        return true;
    }

    long read_full(unsigned char *to, size_t want)
    {
        size_t got = 0;
        while (got < want) {
            ssize_t r = ::read(fd_, to + got, want - got);
            if (r < 0 && errno == EINTR) {
                if (stop_ && *stop_)
                    return interrupted;
                continue;
            }
            if (r < 0)
                return -1;
            if (r == 0)
                break;
            got += static_cast<size_t>(r);
        }
        return static_cast<long>(got);
    }
    block_result end_reading(block_result r)
    {
        done_ = true;
        return r;
    }

    static constexpr long interrupted = -2;

    int fd_;
    std::string path_;
    std::vector<unsigned char> buffer_;
    long block_number_ = 0;
    bool done_ = false;
    const volatile std::sig_atomic_t *stop_;
    bool packed_;            // each block is its header and nbytes of data
    std::string layout_;     // what the file showed of its block length
    coded_block first_, second_;
    bool peeked_ = false;   // the header bytes of the next block are in the buffer
    long peeked_n_ = 0;
    int peeked_errno_ = 0;
    bool ahead_ = false;    // the next block's result is already known
    block_result ahead_result_;
    std::vector<uint16_t> ahead_words_;
};

} // namespace

std::unique_ptr<block_source> open_disc_source(const std::string &path, int block_length,
                                               std::string &error, const volatile std::sig_atomic_t *stop)
{
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    block_layout layout;
    if (block_length > 0)
        layout.length = block_length;
    else
        layout = find_block_layout(fd);
    return std::make_unique<disc_source>(fd, path, layout, stop);
}

} // namespace tarvik
