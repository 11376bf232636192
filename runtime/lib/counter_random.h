// The random numbers of the generated code (TVK_random, TVK_irandom): a counter-based generator
// keyed by where the event lies in the input (run file, block, the event's offset in the block)
// and by the draw within the event. An event draws the same numbers whoever sorts it and in
// whatever order, so sorts cut into any shares give the same spectra bit for bit.
#pragma once

#include <cstdint>

namespace tarvik {

// The block whose events are unpacked next: its run file (1-based place in the list of run
// files; 0 for a source that does not know it) and its block number in that file.
void random_at_block(int runfile, long block);
// The event just unpacked, by its word offset in the block; its draws start again.
void random_at_event(long offset);
// Back to the key a sort starts with (before the first block).
void reset_random();

// The n-th draw (from 1) of the event at (runfile, block, offset), before TVK_irandom halves it.
uint32_t random_draw(int runfile, long block, long offset, uint64_t n);

} // namespace tarvik
