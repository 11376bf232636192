// Fuzz target: arbitrary bytes as one disc block, decoded and its events unpacked, must never
// read outside the block. The first byte picks the block length the decoder is told.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "block_reader.h"
#include "tarvik-unix.h"
#include "unpack.h"

extern "C" {
char *specnames[1];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    size_t block_length = data[0] & 1 ? size - 1 : 16384;
    std::vector<uint16_t> words;
    tarvik::decode_eurogam_block(data + 1, size - 1, block_length, words);
    // The data as an event area too, whether or not the header was sound.
    std::vector<uint16_t> raw((size - 1) / 2);
    for (size_t i = 0; i < raw.size(); i++)
        raw[i] = static_cast<uint16_t>(data[1 + 2 * i] | data[2 + 2 * i] << 8);
    for (const std::vector<uint16_t> *w : {&words, &raw}) {
        std::vector<uint16_t> copy(*w);   // exact size, so a stray read is caught
        eurogam_unpack_init();
        tarvik::unpack_set_block(copy.data(), copy.size());
        while (eurogam_unpack()) {
            for (int i = 1; i <= groups_found[0]; i++) {
                const uint16_t *g = static_cast<const uint16_t *>(groups[groups_found[i]]);
                if (g < copy.data() || g >= copy.data() + copy.size())
                    __builtin_trap();
            }
        }
        tarvik::unpack_clear_event();
    }
    return 0;
}
