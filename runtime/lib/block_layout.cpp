#include "block_layout.h"

#include <unistd.h>

#include <cstring>
#include <vector>

#include "block_reader.h"
#include "tarvikblocks.h"

namespace tarvik {
namespace {

constexpr int padded_lengths[] = {16384, 32768, 65536};
constexpr size_t bytes_looked_at = 65536 + block_header_bytes;

bool filler_at(const unsigned char *p)
{
    return std::memcmp(p, "^^^^", 4) == 0;
}

bool all_zero(const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i])
            return false;
    return true;
}

// A header that starts another block of the same file: the first header's name, or, for a name
// with a zero byte in it, its name and byte-order fields and not zero fill (which would match a
// header whose fields are all zero). The name alone lets a block whose other fields are damaged
// still show where it begins.
bool header_like_first(const unsigned char *first, const unsigned char *p)
{
    if (filler_at(p))
        return true;
    ts_block_header a, b;
    std::memcpy(&a, first, sizeof a);
    std::memcpy(&b, p, sizeof b);
    if (std::memcmp(a.name, b.name, sizeof a.name) != 0)
        return false;
    if (!std::memchr(a.name, 0, sizeof a.name))
        return true;
    return a.TSEndian == b.TSEndian && a.DataEndian == b.DataEndian && !all_zero(p, block_header_bytes);
}

block_layout padded(int length, bool found)
{
    block_layout l;
    l.length = length;
    l.found = found;
    return l;
}

} // namespace

std::string block_layout::text() const
{
    if (packed)
        return "packed blocks (24-byte header and its nbytes of data)";
    return "blocks of " + std::to_string(length) + " bytes";
}

block_layout find_block_layout(const unsigned char *bytes, size_t n)
{
    if (n < size_t(block_header_bytes) || filler_at(bytes) || std::memcmp(bytes, "EBYECOMP", 8) == 0)
        return padded(default_block_length, false);
    long nbytes = eurogam_header_nbytes(bytes);
    if (nbytes < 0 || (nbytes & 1) || nbytes > longest_block_length)
        return padded(default_block_length, false);
    size_t packed_length = size_t(block_header_bytes + nbytes);
    for (int length : padded_lengths)
        if (packed_length <= size_t(length) && n >= size_t(length) + block_header_bytes &&
            header_like_first(bytes, bytes + length))
            return padded(length, true);
    if (n >= packed_length + block_header_bytes && header_like_first(bytes, bytes + packed_length)) {
        block_layout l = padded(int(packed_length), true);
        l.packed = true;
        return l;
    }
    // One block only: the shortest padded length that holds it reads it whole.
    for (int length : padded_lengths)
        if (n <= size_t(length) && packed_length <= size_t(length))
            return padded(length, false);
    return padded(default_block_length, false);
}

block_layout find_block_layout(int fd)
{
    std::vector<unsigned char> bytes(bytes_looked_at);
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t r = pread(fd, bytes.data() + got, bytes.size() - got, off_t(got));
        if (r < 0)
            return padded(default_block_length, false);
        if (r == 0)
            break;
        got += size_t(r);
    }
    return find_block_layout(bytes.data(), got);
}

} // namespace tarvik
