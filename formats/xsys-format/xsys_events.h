// The Xsys event framing that the Fera and simple list translators share: a word with the event
// length in bytes, an event header word with bit 15 set, then the event's data words. Blocks whose
// first event header has an id above 200 are rejected.
#pragma once

#include <cstdint>

// The largest number of data words an Xsys event may carry.
constexpr int max_xsys_event_words = 256;

struct xsys_event_words {
    const uint16_t *data;    // the first data word
    int ndata;               // 1 to max_xsys_event_words, all within the block
};

// Finds the next event with data words from inptr on, fetching blocks as needed, and steps inptr
// past it. Events without data words are passed over; over-long events, and events that reach
// past their block, are counted in badevents and the search goes on at their first data word.
// Returns 1 with ev set, or the result (<= 0) of input_get_next_block when the input ran out.
// body is where the event's groups will go, shown in the trace.
int next_xsys_event(int stream, xsys_event_words &ev, const uint16_t *body);
