// The sorter's progress line on standard error: the counts so far, and the rates of the last
// half second, which for an on-line sort that runs for hours say more than averages would. A
// thread of its own rewrites it, so that it goes on (at 0 blocks/s) while the source is quiet.
#pragma once

#include <cstdint>

namespace tarvik {

// Starts the thread; `skipped` gives the blocks the source skipped, called from that thread.
void progress_start(unsigned long long (*skipped)());
// The sort loop's counts, after each block.
void progress_publish(long blocks, long events, uint64_t bytes);
// Stops the thread and ends the line.
void progress_stop();

} // namespace tarvik
