// Fuzz target: arbitrary bytes as a whole disc file read without a block length. The reader
// finds the length from the file (padded or packed blocks) and must read every block of it
// without a crash or a read past what it holds, and come to the end.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "block_layout.h"
#include "block_reader.h"

extern "C" {
char *specnames[1];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tarvik::find_block_layout(data, size);
    int fd = memfd_create("run", 0);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        std::string error;
        auto source = tarvik::open_disc_source("/proc/self/fd/" + std::to_string(fd), 0, error);
        std::vector<uint16_t> words;
        // every block takes at least a header's bytes, so the file has no more blocks than this
        for (size_t i = 0; source && i <= size / 24 + 2; i++) {
            tarvik::block_status s = source->next(words).status;
            if (s == tarvik::block_status::end || s == tarvik::block_status::error)
                break;
            if (i == size / 24 + 2)
                __builtin_trap();   // the reader did not come to the end
        }
    }
    close(fd);
    return 0;
}
