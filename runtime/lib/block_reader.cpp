// The disc reader of Eurogam blocks: a 24-byte header whose TSEndian and DataEndian fields tell
// the byte order of the header and of the data words, then the data. A block that begins
// "EBYECOMP" is a compressed one: its header, then the range-coded event block.
#include "block_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "ebyecomp.h"
#include "tarvikblocks.h"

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

} // namespace

block_result decode_eurogam_block(const unsigned char *bytes, size_t n, size_t block_length,
                                  std::vector<uint16_t> &words)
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
    if ((nbytes & 1) || static_cast<size_t>(nbytes) > block_length - block_header_bytes)
        return fail(block_status::corrupt,
                    "corrupt block header (data length " + std::to_string(nbytes) + ")");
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
    disc_source(int fd, std::string path, int block_length, const volatile std::sig_atomic_t *stop)
        : fd_(fd), path_(std::move(path)), buffer_(static_cast<size_t>(block_length)), stop_(stop)
    {
    }
    ~disc_source() override { ::close(fd_); }

    block_result next(std::vector<uint16_t> &words) override
    {
        if (done_)
            return {block_status::end, {}};
        long n = read_full(buffer_.data(), std::min(buffer_.size(), size_t(block_header_bytes)));
        if (n == static_cast<long>(block_header_bytes) && cz::is_ebyecomp(buffer_.data(), size_t(n))) {
            block_number_++;
            return next_compressed(words);
        }
        if (n == static_cast<long>(block_header_bytes) && buffer_.size() > size_t(n)) {
            long rest = read_full(buffer_.data() + n, buffer_.size() - size_t(n));
            n = rest < 0 ? rest : n + rest;
        }
        if (n == interrupted)
            return finish({block_status::end, {}});
        if (n < 0)
            return finish(fail(block_status::error, std::strerror(errno)));
        if (n == 0)
            return finish({block_status::end, {}});
        block_number_++;
        block_result r = decode_eurogam_block(buffer_.data(), static_cast<size_t>(n),
                                              buffer_.size(), words);
        if (r.status == block_status::truncated || static_cast<size_t>(n) < buffer_.size())
            done_ = true;
        return r;
    }
    long block_number() const override { return block_number_; }
    const std::string &name() const override { return path_; }

private:
    // A compressed block whose header is in the buffer. Its payload decodes to a whole event
    // block of at most the writer's largest size. A header that cannot be trusted leaves no way
    // to the next block; a payload that does not decode is skipped, its length being known.
    block_result next_compressed(std::vector<uint16_t> &words)
    {
        words.clear();
        uint32_t nbytes = 0;
        cz::header_status h = cz::check_header(buffer_.data(), UINT64_MAX, nbytes);
        if (h != cz::header_status::ok)
            return finish(fail(block_status::truncated,
                               std::string("corrupt compressed block header (") + cz::header_status_text(h) + ")"));
        if (!open_coder())
            return finish(fail(block_status::error, "no memory for the decompressor"));
        long n = read_full(payload_.data(), nbytes);
        if (n == interrupted)
            return finish({block_status::end, {}});
        if (n < 0)
            return finish(fail(block_status::error, std::strerror(errno)));
        if (n < static_cast<long>(nbytes))
            return finish(fail(block_status::truncated, "the file ends inside a compressed block (" +
                                                            std::to_string(n) + " of " +
                                                            std::to_string(nbytes) + " bytes)"));
        cz::decode_result d = cz::decompress_block(*coder_, payload_.data(), nbytes, plain_.data(),
                                                   plain_.size());
        if (d.status != cz::decode_status::ok)
            return fail(block_status::corrupt,
                        std::string("corrupt compressed block (") + cz::decode_status_text(d.status) + ")");
        block_result r = decode_eurogam_block(plain_.data(), d.out_bytes, plain_.size(), words);
        if (r.status == block_status::truncated)   // the file goes on after a whole compressed block
            r.status = block_status::corrupt;
        return r;
    }

    // The decompressor's models and buffers, made at the first compressed block.
    bool open_coder()
    {
        if (!coder_) {
            coder_.reset(new (std::nothrow) cz::decompressor);
            if (!coder_ || !cz::open_decompressor(*coder_))
                return false;
            payload_.resize(cz::max_payload_bytes);
            plain_.resize(cz::max_block_bytes);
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
    block_result finish(block_result r)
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
    std::unique_ptr<cz::decompressor> coder_;
    std::vector<unsigned char> payload_, plain_;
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
    return std::make_unique<disc_source>(fd, path, block_length, stop);
}

} // namespace tarvik
