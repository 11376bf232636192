/*
 * Prints the progress line no more than every half second, with rates taken over the span since
 * the last printed line; the one file-scope mark carries those counts between calls.
 */
#include "online_progress.h"

#include <cstdio>

namespace tarvik {
namespace {

struct mark {
    double at = 0;
    long blocks = 0, events = 0;
    uint64_t bytes = 0;
};

mark last;

} // namespace

void progress_line(double seconds, long blocks, long events, uint64_t bytes, unsigned long long skipped)
{
    double span = seconds - last.at;
    // Calls within half a second print nothing, and they leave the mark as it was.
    if (span < 0.5)
        return;
    std::fprintf(stderr, "\r%ld blocks  %ld events  %.0f blocks/s  %.0f events/s  %.1f MB/s  %llu skipped ", blocks,
                 events, static_cast<double>(blocks - last.blocks) / span,
                 static_cast<double>(events - last.events) / span,
                 static_cast<double>(bytes - last.bytes) / 1e6 / span, skipped);
    // Only a printed line moves the mark, so the next rates cover everything since it.
    last = {seconds, blocks, events, bytes};
}

} // namespace tarvik
