#include "list_translator.h"

#include <cstdio>

#include "plugin_trace.h"
#include "tarvikblocks.h"
#include "translator_frame.h"
#include "xsys_events.h"

namespace {

int next_list_event(int stream, uint16_t *body, int *nwords)
{
    xsys_event_words ev{};
    int rc = next_xsys_event(stream, ev, body);
    if (rc <= 0)
        return rc;
    uint16_t *out = body;
    for (int i = 0; i < ev.ndata; i++) {
        // Word 256 is group 256, which needs the extended header: a standard header would
        // read as another group.
        out = eurogam_put_group(out, i + 1, &ev.data[i], 1);
        if (trace_above(4))
            std::printf("%s format: group %d word %04x\n", variant, i + 1, ev.data[i]);
    }
    *nwords = static_cast<int>(out - body);
    return 1;
}

} // namespace

int list_translate(int stream, uint16_t *out, uint16_t *outend)
{
    return translate_events(stream, out, outend, next_list_event);
}
