/*
 * Brings a raw Yale block into host order and finds its data length. The record is cut to
 * max_block_bytes, the header from byte 8 and every whole data word are byte-swapped, and the
 * header's byte count is used when it lies between 1 and max_block_bytes - 1.
 */
#include "yale_block.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tarvikblocks.h"
#include "tarvikcntl.h"

namespace yale {

int block_data_length(char *buffer, int count)
{
    if (count > max_block_bytes)
        count = max_block_bytes;
    if (count < block_header_bytes)
        return 0;
    int data = count - block_header_bytes;
    byteswap(buffer + 8, 4, 4);
    byteswap(buffer + block_header_bytes, data / 2, 2);
    int32_t nbytes = 0;
    std::memcpy(&nbytes, buffer + offsetof(block_header, nbytes), sizeof nbytes);
    if (nbytes < 1 || nbytes >= max_block_bytes)
        return data;
    return nbytes <= data ? nbytes : -1;
}

} // namespace yale
