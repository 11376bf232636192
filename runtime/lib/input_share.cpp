/*
 * Splits the sort's input among n shares by block count. share_file_of weighs a run file by its
 * size and block layout, and parse_share reads the "K/N" argument. share_of lays all the files end
 * to end, finds share k's slice of the total and maps that slice back onto each file's block
 * range.
 */
#include "input_share.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "block_layout.h"
#include "block_reader.h"

namespace tarvik {

std::vector<share_range> share_of(const std::vector<share_file> &files, int k, int n)
{
    long total = 0;
    for (const share_file &f : files)
        total += f.blocks;
    // Share k holds the positions [from, to) of the concatenated blocks.
    long from = static_cast<long>((__int128(total) * (k - 1)) / n);
    long to = static_cast<long>((__int128(total) * k) / n);
    std::vector<share_range> out;
    long at = 0;
    for (const share_file &f : files) {
        share_range r;
        long begin = at, end = at + f.blocks;
        at = end;
        if (!f.divisible) {
            // a file of no weight goes to the first share, where it is opened (and any fault shown)
            r.skipped = f.blocks == 0 ? k != 1 : !(begin >= from && begin < to);
            r.first = f.first;
            r.last = f.last;
        } else if (end <= from || begin >= to) {
            r.skipped = true;
        } else {
            // Positions become block numbers: a file at positions 4 to 10 starting at block 1,
            // with from 6 and to 9, reads blocks 3 to 5.
            r.first = f.first + (std::max(begin, from) - begin);
            r.last = f.first + (std::min(end, to) - begin) - 1;
        }
        out.push_back(r);
    }
    return out;
}

share_file share_file_of(const std::string &path, long first, long last, int block_length)
{
    share_file f;
    f.first = first > 1 ? first : 1;
    f.last = last;
    int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return f;   // no weight: read (and reported) by the first share
    }
    block_layout layout = find_block_layout(fd);
    unsigned char head[8] = {};
    bool compressed = pread(fd, head, sizeof head, 0) == sizeof head && std::memcmp(head, "EBYECOMP", 8) == 0;
    ::close(fd);
    if (block_length > 0) {
        layout.length = block_length;
        layout.packed = false;
    }
    if (compressed || layout.packed) {
        // Such a file cannot be cut, so its weight is its size in default-length units plus one,
        // which is never zero.
        f.blocks = static_cast<long>(st.st_size / default_block_length) + 1;
        return f;
    }
    long blocks = static_cast<long>((st.st_size + layout.length - 1) / layout.length);
    if (last > 0 && last < blocks)
        blocks = last;
    f.blocks = blocks >= f.first ? blocks - f.first + 1 : 0;
    f.divisible = f.blocks > 0;
    // A range with no blocks left still weighs one, so it goes whole to the share where it begins.
    if (!f.divisible)
        f.blocks = 1;
    return f;
}

bool parse_share(const std::string &text, int &k, int &n)
{
    char *end;
    long a = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '/')
        return false;
    const char *rest = end + 1;
    long b = std::strtol(rest, &end, 10);
    if (end == rest || *end || a < 1 || b < 1 || a > b || b > 100000)
        return false;
    k = static_cast<int>(a);
    n = static_cast<int>(b);
    return true;
}

} // namespace tarvik
