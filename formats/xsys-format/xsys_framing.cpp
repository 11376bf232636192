// The Fera translator in the Xsys event framing (xsys_events.h).
#include "fera_decode.h"
#include "fera_translator.h"
#include "translator_frame.h"
#include "xsys_events.h"

namespace {

int next_fera_event(int stream, uint16_t *body, int *nwords)
{
    xsys_event_words ev{};
    int rc = next_xsys_event(stream, ev, body);
    if (rc <= 0)
        return rc;
    // The cursor spans only this event's data words. decode_event's result becomes the event's
    // length in output words.
    word_cursor c{ev.data, ev.data + ev.ndata, ev.ndata, false};
    *nwords = decode_event(c, body);
    return 1;
}

} // namespace

int xsys_translate(int stream, uint16_t *out, uint16_t *outend)
{
    return translate_events(stream, out, outend, next_fera_event);
}
