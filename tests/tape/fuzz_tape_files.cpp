// Fuzz target: arbitrary bytes as a labelled tape read through the library's file level. The
// first byte chooses the name or list to open and whether records are skipped or the file
// rewound; the rest is the image. Every file found is opened and read to its end in formats F
// and D into a buffer of exactly the record length; every loop must end and no read may give
// more than the record length.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "korvalis.h"
#include "memory_file.h"

namespace {

const char *const names[] = {"*", "A,B", "R1-R5", "RUN", "R[1-3]*", "?,*"};

// The volume name of a VOL1 label at the start of the image, so that the mount can succeed.
void volume_of(const uint8_t *image, size_t size, char *volume)
{
    strcpy(volume, "RUNA");
    if (size < 4 + 10)
        return;
    int n = 0;
    for (; n < 6 && image[8 + n] > ' ' && image[8 + n] < 127; n++)
        volume[n] = static_cast<char>(image[8 + n]);
    volume[n] = '\0';
}

void read_file(int rlen, uint8_t control, size_t image_size)
{
    std::vector<char> buffer(static_cast<size_t>(rlen));
    if (control & 0x10)
        atlskip(1, control >> 5);
    for (size_t records = 0;; records++) {
        int n = atlread(1, buffer.data());
        if (n > rlen)
            std::abort();
        if (n == 0 || (n < 0 && n != -40))
            break;
        // Each record or discarded block takes at least a byte of the image; D blocks hold
        // at most one record per 5 bytes.
        if (records > image_size + 1)
            std::abort();
        if ((control & 0x80) && records == 1)
            atlrewind(1, 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const memory_file file;
    if (size < 1)
        return 0;
    uint8_t control = data[0];
    file.write(data + 1, size - 1);
    setenv("TARVIK_TAPE_FUZZ", file.path.c_str(), 1);
    char volume[8];
    volume_of(data + 1, size - 1, volume);
    if (atlmount(1, volume, "fuzz", 0) != 0)
        return 0;
    datarec record{};
    strcpy(record.file_name, names[(control & 0x0F) % (sizeof names / sizeof names[0])]);
    for (size_t opens = 0;; opens++) {
        if (opens > size / 8 + 2)
            std::abort();
        int blen = 0, rlen = 0;
        if (atlopen(1, record.file_name, 0, &blen, &rlen, opens == 0, &record) != 0)
            break;
        if (rlen < 1 || rlen > atl_max_block || blen < 1 || blen > atl_max_block)
            std::abort();
        read_file(rlen, control, size);
        atlclose(1, 0, 0);
    }
    atldismount(1, 0, 0);
    return 0;
}
