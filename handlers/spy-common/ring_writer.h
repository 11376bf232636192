// The writer's side of the spy ring (layout in spy_ring.h), for the ring simulator and the tests:
// the writer fills a slot and its length, counts the block, then moves the write index on.
#pragma once

#include <cstdint>
#include <string>

struct ring_writer {
    int fd = -1;
    char *base = nullptr;
    uint32_t count = 0;
};

// Makes the ring file at path, or takes up an existing one where its last writer left it (a
// ring whose count and indices disagree starts empty), and maps it. false with a message in
// error on failure.
bool ring_writer_open(ring_writer &w, const std::string &path, std::string &error);
void ring_writer_close(ring_writer &w);

// True when the next block would overwrite one the reader has not taken.
bool ring_writer_full(const ring_writer &w);

// Puts one block (at most 65536 bytes) into the next slot, whether or not the reader has taken
// what the slot held.
void ring_writer_put(ring_writer &w, const char *data, int nbytes);

// Sets the shared fields directly, for tests of damaged and wrapped rings.
void ring_writer_set(ring_writer &w, size_t at, int32_t value);
int32_t ring_writer_get(const ring_writer &w, size_t at);
