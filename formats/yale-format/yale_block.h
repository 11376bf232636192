// A Yale tape block as the reader hands it on: a 24-byte Eurogam block header and big-endian
// 16-bit data words.
#pragma once

namespace yale {

constexpr int block_header_bytes = 24;
constexpr int max_block_bytes = 16384;

// Brings the record of count bytes in buffer into host order and returns the length of its data
// after the header: the header's byte count when it is set, else what was read. A header that
// claims more data than the record holds gives -1: the block is damaged and is skipped, since
// its data would otherwise run on into what an earlier, longer block left in the buffer.
int block_data_length(char *buffer, int count);

} // namespace yale
