// Fuzz target: arbitrary bytes as an unlabelled tape image, read through the unlabelled-tape
// library in one of the Gammasphere read modes. Every read must end, hand on data that lie
// inside the buffer, and never report more than the record held. Input: a byte with the read
// mode (bits 0-1) and whether to skip first (bit 2), a byte with the records to skip, then the
// image.
#include <cstdlib>
#include <vector>

#include "atl_gsphere.h"
#include "fuzz_input.h"
#include "gsphere_reads.h"
#include "test_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static memory_file image;
    static bool named = setenv("TARVIK_TAPE_FZ0", image.path.c_str(), 1) == 0;
    if (!named)
        std::abort();
    fuzz_input in{data, size};
    test_host::reset();
    unsigned flags = in.byte(), skip = in.byte();
    image.write(in.data, in.size);
    int blen = 0, rlen = 0;
    if (atlmount(1, "", "fz0", 0) != 0 || atlopen(1, "run1", 0, &blen, &rlen, 0, nullptr) != 0)
        std::abort();
    if (flags & 4 && atlskip(1, static_cast<int>(skip)) > static_cast<int>(skip))
        std::abort();
    devread = static_cast<int>(flags & 3);
    std::vector<char> buffer(atl_gsphere_block);
    int block_offset = 0;
    for (int reads = 0;; reads++) {
        if (reads > 100000)
            std::abort(); // the reader never reached the end of the image
        int offset = -1;
        int n = gsphere_dev_read(1, buffer.data(), &offset, &block_offset);
        if (n <= 0)
            break;
        if (offset < 0 || offset + n > atl_gsphere_block)
            std::abort();
    }
    atldismount(1, 0, 0);
    return 0;
}
