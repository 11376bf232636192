/*
 * Finds Xsys events in the shared input cursor inptr/inend, fetching blocks on demand.
 * fetch_checked_block counts and passes over blocks whose first event id is above 200. find_event
 * stops on the length word just before a header with bit 15 set. next_xsys_event then reads and
 * checks the event's length and steps inptr past the event.
 */
#include "xsys_events.h"

#include <cstdio>

#include "plugin_trace.h"
#include "tarvikcntl.h"
#include "tarvikstats.h"
#include "translator_frame.h"

namespace {

constexpr int max_block_event_id = 200;

// Fetches blocks until one passes the block check.
int fetch_checked_block(int stream)
{
    for (;;) {
        int rc = fetch_block(stream);
        if (rc <= 0)
            return rc;
        // A block needs at least two words, and the low byte of its second word, the first event's
        // id, must be at most 200.
        if (!block_exhausted() && inend - inptr >= 2 && (inptr[1] & 0xFF) <= max_block_event_id)
            return rc;
        badblocks++;
    }
}

// Moves inptr to the next word that is followed by a word with bit 15 set.
int find_event(int stream)
{
    for (;;) {
        if (block_exhausted()) {
            int rc = fetch_checked_block(stream);
            if (rc <= 0)
                return rc;
        }
        // inptr stops on the length word that precedes the header.
        while (inptr + 1 < inend && !(inptr[1] & 0x8000))
            inptr++;
        if (inptr + 1 < inend)
            return 1;
        // No header is left in this block, so its remaining words are dropped and the next block
        // is fetched.
        inptr = inend;
    }
}

} // namespace

int next_xsys_event(int stream, xsys_event_words &ev, const uint16_t *body)
{
    for (;;) {
        int rc = find_event(stream);
        if (rc <= 0)
            return rc;
        const uint16_t *event = inptr;
        // The byte length halved, less the length and header words: 12 bytes give 6 - 2 = 4 data
        // words. A length below 6 gives no data words, and the event is passed over.
        int ndata = inptr[0] / 2 - 2;
        inptr += 2;
        if (trace_above(4))
            std::printf("%s format: Event Inbuf %08x nwords %d ... outbuf %08x\n", variant,
                        trace_address(event), ndata, trace_address(body - 2));
        if (ndata <= 0)
            continue;
        // inptr is already past the two framing words, so the search resumes at the first data
        // word.
        if (ndata > max_xsys_event_words || ndata > inend - inptr) {
            badevents++;
            continue;
        }
        ev = {inptr, ndata};
        inptr += ndata;
        return 1;
    }
}
