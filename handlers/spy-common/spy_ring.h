// The shared ring of the acquisition's spy writer, as the on-line reader sees it: a file of 64
// slots that the writer fills and the reader empties, shared without a lock.
//
// Layout (native 32-bit integers, 4194576 bytes):
//   0     the writer's block count: blocks written since the ring was made, modulo 2^32,
//         stored after the slot's length and before the write index moves on (0 while the
//         writer keeps no count; the reader then cannot see blocks it was overtaken on)
//   4     process id of the reader, set by open and cleared by close
//   8     read index 0-63, the next slot to read; only the reader moves it
//   12    write index 0-63, the next slot the writer fills; equal indices: the ring is empty
//   16    64 lengths in bytes, one per slot
//   272   64 slots of 65536 bytes
// A writer that counts puts block n into slot n mod 64, so that the count tells the reader how
// far behind it is, even after the writer has gone round the ring past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int spy_streams = 4;
constexpr int spy_slots = 64;
constexpr int spy_slot_bytes = 65536;
constexpr size_t spy_count_at = 0, spy_pid_at = 4, spy_read_at = 8, spy_write_at = 12, spy_lengths_at = 16;
constexpr size_t spy_slots_at = spy_lengths_at + spy_slots * 4;
constexpr size_t spy_ring_bytes = spy_slots_at + size_t{spy_slots} * spy_slot_bytes;

// The ring file of a stream (1-4): "sort-spy-streamN" in the directory named by the environment
// variable TARVIK_SPY_DIR, else in /var/tmp.
std::string spy_ring_path(int stream);

// The reader's three operations. Open maps the stream's file and registers the process; read
// copies the next block (at most maxlen bytes) and returns its full length, 0 when the ring is
// empty, -1 on an error; close unregisters and releases the mapping.
int sortSpyOpen(int stream);
int sortSpyRead(int stream, char *buffer, int maxlen);
int sortSpyClose(int stream);

// Blocks of the stream that the writer overwrote, or that were damaged, before they were read,
// since the stream was opened.
unsigned long long spy_ring_skipped(int stream);
