// Fuzz target: a damaged on-line ring. The input gives the ring's 272 header bytes (count, pid,
// indices, lengths), how the file is cut short before or after the reader opens it, and then
// pairs of a maximum length and a header change made between reads. No read returns more than
// a slot, and none touches memory outside the mapping.
// Input: 272 header bytes; a size byte (0-127: full; 128-191 short before open; 192-255 short
// after open) with a 16-bit size in 64-byte units; then per read a 16-bit maxlen, a field
// index byte and a 32-bit value for that header field (an index above 67 changes nothing).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "spy_ring.h"

namespace {

std::string &dir_made()
{
    static std::string dir;
    return dir;
}

void remove_ring()
{
    std::string &dir = dir_made();
    unlink(spy_ring_path(1).c_str());
    rmdir(dir.c_str());
}

std::string ring_dir()
{
    std::string &dir = dir_made();
    if (dir.empty()) {
        char pattern[] = "/tmp/tarvik-fuzz-ring.XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        dir = pattern;
        setenv("TARVIK_SPY_DIR", dir.c_str(), 1);
        std::atexit(remove_ring);
    }
    return dir;
}

int fresh_ring(const std::string &path)
{
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd < 0 || ftruncate(fd, 0) != 0 || ftruncate(fd, static_cast<off_t>(spy_ring_bytes)) != 0)
        std::abort();
    return fd;
}

void put_field(int fd, size_t index, uint32_t value)
{
    if (index * 4 < spy_slots_at && pwrite(fd, &value, 4, static_cast<off_t>(index * 4)) != 4)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ring_dir();
    std::string path = spy_ring_path(1);
    int fd = fresh_ring(path);
    fuzz_input in{data, size};
    std::string header = in.take(spy_slots_at);
    if (pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        std::abort();
    unsigned cut = in.byte();
    off_t short_size = static_cast<off_t>(in.word()) * 64;
    if (cut >= 128 && cut < 192 && ftruncate(fd, short_size) != 0)
        std::abort();
    static std::vector<char> buffer(spy_slot_bytes + 16);
    if (sortSpyOpen(1) == 0) {
        if (cut >= 192 && ftruncate(fd, short_size) != 0)
            std::abort();
        for (int reads = 0; reads < 140 && in.size > 0; reads++) {
            int maxlen = static_cast<int>(in.word()) - 0x100;
            if (sortSpyRead(1, buffer.data(), maxlen) > spy_slot_bytes)
                std::abort();
            unsigned index = in.byte();
            uint32_t low = in.word();
            uint32_t high = in.word();
            put_field(fd, index, low | high << 16);
        }
        sortSpyClose(1);
    }
    close(fd);
    return 0;
}
