// Any bytes as a data file for the runtime's disc reader, plain and compressed blocks alike: the
// reader passes every block, each within the largest block, and ends. The first byte picks the
// length of plain blocks.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "block_reader.h"
#include "tarvikcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int fd = memfd_create("cz-disc-source", 0);
    if (size < 1)
        return 0;
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != ssize_t(size - 1))
        std::abort();
    int block_length = data[0] & 1 ? tarvik::default_block_length : tarvik::block_header_bytes + data[0] * 4;
    std::string error;
    auto src = tarvik::open_disc_source("/proc/self/fd/" + std::to_string(fd), block_length, error);
    if (!src)
        std::abort();
    std::vector<uint16_t> words;
    for (size_t blocks = 0;; blocks++) {
        tarvik::block_result r = src->next(words);
        if (words.size() * 2 > tarvik::cz::max_block_data || blocks > size)
            std::abort();
        if (r.status == tarvik::block_status::end || r.status == tarvik::block_status::error)
            break;
    }
    return 0;
}
