// Decodes the module readouts of one TAGS event into Eurogam groups, in module mode (one-word
// groups) or group mode (the groups of the configuration).
#pragma once

#include <cstdint>

enum class tags_event_end {
    complete,   // at the next marker or the block's end
    stray,      // a word without bit 15 where a module header belongs
    invalid,    // the invalid header 0x8000, a module cut off by the block's end, or an event
                // too long for the output area
};

struct tags_event {
    tags_event_end end;
    int nwords;         // words written to body
    bool read_any;      // a header or data word was read after the marker
};

// Reads from inptr (just past the marker) and leaves inptr at the word that ended the event.
tags_event decode_tags_event(uint16_t *body);
