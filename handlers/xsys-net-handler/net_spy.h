// The network source: each read takes one answer datagram of the data server as the block, and
// keeps a few requests in flight, so that the next answers are on their way while a block is
// translated; each request is answered with one datagram. The socket is connected to the server, so the kernel hands on only datagrams
// that come from the server's address and port.
#pragma once

#include <atomic>
#include <cstdint>

#include "net_protocol.h"

// sortSpyRead's result when the server has answered that its source has ended (an empty
// datagram).
constexpr int spy_source_ended = -2;

// The UDP socket, -1 when none is open.
extern int sock;

// The host reads the counts from a thread of its own while the reader runs.
struct spy_counts {
    std::atomic<unsigned long long> skipped{0};    // answers too long for the buffer or too short for a number
    std::atomic<unsigned long long> lost{0};       // blocks missing from the server's numbering
    std::atomic<unsigned long long> duplicates{0}; // a block number received twice in a row
    uint32_t last_blockno = 0;                     // 0 before the first block
};
extern spy_counts spy_counters;
void reset_spy_counters();

// Resolves the first word of source, opens the socket and connects it; 0 or -1. *port 0 means
// the default port.
int sortSpyOpen(int stream, const char *source, int *port);
// Requests topped up and at most one answer: the answer's length, 0 when none came within a second (or
// it was skipped), -1 on a send or receive error, spy_source_ended at the end of the source.
int sortSpyRead(int stream, char *buffer, int maxsize);
// Closes the socket; the close result, 0 when there was none.
int sortSpyClose(int stream);

// The checks on one answer of length bytes (its true length, even when it did not fit in
// maxsize): the length to hand on, 0 to skip it, or spy_source_ended. Updates spy_counters.
int check_spy_answer(const unsigned char *answer, long length, int maxsize);
