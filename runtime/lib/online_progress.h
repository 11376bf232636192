// The sorter's progress line on standard error: the counts so far, and the rates of the last
// stretch, which for an on-line sort that runs for hours say more than the averages would.
#pragma once

#include <cstdint>

namespace tarvik {

// Rewrites the line at most every half second; `seconds` counts from the start of the sort.
void progress_line(double seconds, long blocks, long events, uint64_t bytes, unsigned long long skipped);

} // namespace tarvik
