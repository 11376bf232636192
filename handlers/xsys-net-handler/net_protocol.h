// What the network source and its data server say to each other. A request is 100 bytes, all 0
// but byte 1, which is 1; it asks for the server's next block. The answer is the block itself,
// numbered from 1 in bytes 8-11 (network byte order) so that the reader can count the blocks
// that never reached it; an empty answer says that the source has ended.
#pragma once

#include <cstdint>

constexpr int default_spy_port = 16000;
constexpr int spy_request_bytes = 100;
constexpr int spy_blockno_byte = 8;
constexpr int spy_min_answer = spy_blockno_byte + 4;

inline constexpr unsigned char txpacket[spy_request_bytes] = {0, 1};
