// The disc reader of Eurogam blocks: a 24-byte header whose TSEndian and DataEndian fields tell
// the byte order of the header and of the data words, then the data.
#include "block_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
        long n = read_full();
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
    long read_full()
    {
        size_t got = 0;
        while (got < buffer_.size()) {
            ssize_t r = ::read(fd_, buffer_.data() + got, buffer_.size() - got);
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
