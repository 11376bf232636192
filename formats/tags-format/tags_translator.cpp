#include "tags_translator.h"

#include <cstdio>

#include "plugin_trace.h"
#include "tags_config.h"
#include "tags_decode.h"
#include "tags_tables.h"
#include "tarvikblocks.h"
#include "tarvikcntl.h"
#include "tarvikstats.h"
#include "translator_frame.h"

namespace {

// Moves inptr to the next event marker, fetching blocks at the end of each.
int find_marker(int stream)
{
    for (;;) {
        while (!block_exhausted() && *inptr != EUROGAM_EVENT_MARKER)
            inptr++;
        if (!block_exhausted())
            return 1;
        int rc = fetch_block(stream);
        if (rc <= 0)
            return rc;
    }
}

// Events whose modules could not be read whole, or that held words but yielded no group, are
// counted as bad; an event with nothing after its marker is passed over.
int next_tags_event(int stream, uint16_t *body, int *nwords)
{
    for (;;) {
        int rc = find_marker(stream);
        if (rc <= 0)
            return rc;
        if (trace_above(4))
            std::printf("Tags-format: Event addr %08x header %x\n", trace_address(inptr), *inptr);
        inptr++;
        tags_event e = decode_tags_event(body);
        if (!e.read_any)
            continue;
        if (e.end != tags_event_end::complete || e.nwords == 0) {
            badevents++;
            continue;
        }
        *nwords = e.nwords;
        return 1;
    }
}

} // namespace

int tags_translator_init()
{
    tags::clear_group_tables();
    int rc = tags::cf_file_init();
    std::printf("Tags Fera format translator init completed ...\n");
    if (trace_above(4) && tags::use_groups)
        for (int i = 0; i < tags::n_address_words; i++)
            if (tags::groups_defined[i] >= 0)
                std::printf("Tags Fera format init: i %d group %d item %d ...\n", i, tags::groups_defined[i],
                            tags::items_defined[i]);
    return rc;
}

int tags_translate(int stream, uint16_t *out, uint16_t *outend)
{
    return translate_events(stream, out, outend, next_tags_event);
}
