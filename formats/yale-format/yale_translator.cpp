// The Yale event loop. An event begins at a word with bit 15 set and runs over module readouts
// until, once a start module (0 or 24) has been seen, a module number goes down or a module 24
// has been read; that module begins the next event. Items are collected per group and written as
// (energy | pair << 12, time) pairs. Nothing is read past the block: a module that does not fit
// drops the event in progress, and the block's end also ends an event.
#include "yale_translator.h"

#include <cstdio>

#include "plugin_trace.h"
#include "tarvikblocks.h"
#include "tarvikcntl.h"
#include "tarvikstats.h"
#include "translator_frame.h"
#include "yale_config.h"
#include "yale_tables.h"

namespace yale {
namespace {

constexpr int special_vsn = 24;
constexpr int last_adc_vsn = 14;
constexpr uint16_t special_group_header = 0x42FF; // group 255, two data words

int16_t yladdr_found[n_groups][group_slots];
int n_yladdr[n_groups];
int groups_found[n_groups];
int n_groups_found;

enum class module_result { taken, event_ends, dropped };

struct event_state {
    uint16_t *cursor;      // where module 24 groups are written
    bool start_seen = false;
    int previous_vsn = -1;
};

void reset_hits()
{
    for (int i = 0; i < n_groups_found; i++)
        n_yladdr[groups_found[i]] = 0;
    n_groups_found = 0;
}

// Moves inptr to the next word with bit 15 set, fetching blocks as needed.
int find_event_start(int stream)
{
    for (;;) {
        if (block_exhausted()) {
            int rc = fetch_block(stream);
            if (rc <= 0)
                return rc;
            continue;
        }
        while (inptr < inend && !(*inptr & 0x8000))
            inptr++;
        if (inptr < inend)
            return 1;
    }
}

void store_item(int vsn, int sa, uint16_t word, int value)
{
    int address = vsn * 16 + sa;
    int g = groups_defined[address];
    int item = items_defined[address];
    if (g < 0 || item < 0) {
        if (trace_above(1))
            std::printf("Yale handler: data skipped, vsn %d sa %d (word %04x)\n", vsn, sa, word);
        return;
    }
    if (trace_above(1))
        std::printf("Yale handler: data found, vsn %d sa %d (word %04x) grp %d it %d n %d\n", vsn, sa,
                    word, g, item, n_yladdr[g]);
    // Every slot is cleared on a group's first hit, so that no item keeps a value of an earlier
    // event whatever the group number.
    if (n_yladdr[g] == 0) {
        for (int16_t &slot : yladdr_found[g])
            slot = 0;
        groups_found[n_groups_found++] = g;
    }
    yladdr_found[g][item] = static_cast<int16_t>(value);
    n_yladdr[g]++;
}

// An ADC module: VSN 0-6 carry up to 16 words with the sub-address in bits 11-14; VSN 7-14 up to
// 8 words, after one skipped word, with the sub-address in bits 12-14.
module_result adc_module(int vsn, uint16_t header)
{
    bool low = vsn <= 6;
    int count = low ? (header >> 11 & 0xF) : (header >> 8 & 0xF);
    if (count == 0)
        count = low ? 16 : 8;
    int skipped = low ? 0 : 1;
    if (skipped + count > inend - inptr)
        return module_result::dropped;
    const uint16_t *data = inptr + skipped;
    for (int i = 0; i < count; i++) {
        uint16_t word = data[i];
        int sa = low ? (word >> 11 & 0xF) : (word >> 12 & 0x7);
        if (vsn == 0 && sa == 0)
            continue;
        store_item(vsn, sa, word, low ? (word & 0x7FF) : (word & 0xFFF));
    }
    inptr += skipped + count;
    return module_result::taken;
}

module_result special_module(event_state &e)
{
    if (inend - inptr < 2)
        return module_result::dropped;
    *e.cursor++ = special_group_header;
    *e.cursor++ = inptr[0];
    *e.cursor++ = inptr[1];
    *e.cursor++ = EUROGAM_PAD_WORD;
    inptr += 2;
    return module_result::taken;
}

module_result next_module(event_state &e)
{
    if (inptr >= inend)
        return module_result::event_ends;
    uint16_t header = *inptr;
    int vsn = header & 0xFF;
    if (trace_above(4))
        std::printf("Yale-format: Module start addr %08x vsn %d data %04x %04x\n", trace_address(inptr), vsn,
                    header, inend - inptr > 1 ? inptr[1] : 0);
    if (e.start_seen && (vsn < e.previous_vsn || e.previous_vsn == special_vsn))
        return module_result::event_ends;
    inptr++;
    e.previous_vsn = vsn;
    if (vsn <= last_adc_vsn) {
        e.start_seen = e.start_seen || vsn == 0;
        return adc_module(vsn, header);
    }
    if (vsn == special_vsn) {
        e.start_seen = true;
        return special_module(e);
    }
    if (trace_above(1))
        std::printf("Yale handler: block skipped, bad vsn %d (word %04x)\n", vsn, header);
    badevents++;
    return module_result::dropped;
}

// Writes the collected groups at out; returns the position after them.
uint16_t *emit_groups(uint16_t *out)
{
    if (trace_above(4))
        std::printf("Yale handler: Finish event ... ngroups %d ...\n", n_groups_found);
    for (int i = 0; i < n_groups_found; i++) {
        int g = groups_found[i];
        const int16_t *slot = yladdr_found[g];
        uint16_t *header = out++;
        int pairs = 0;
        for (int k = 0; k < pair_slots / 2; k++) {
            int e = static_cast<uint16_t>(slot[2 * k]), t = static_cast<uint16_t>(slot[2 * k + 1]);
            if (e != 0 && t != 0) {
                *out++ = static_cast<uint16_t>(e | k << 12);
                *out++ = static_cast<uint16_t>(t);
                pairs++;
                if (trace_above(4))
                    std::printf("Yale event:   Accept Group %d E %d T %d ...\n", g, e, t);
            } else if ((e != 0 || t != 0) && trace_above(4)) {
                std::printf("Yale event: Suppress Group %d E %d T %d ...\n", g, e, t);
            }
        }
        if (pairs == 0) {
            out = header;
            continue;
        }
        *out++ = EUROGAM_PAD_WORD;
        *header = static_cast<uint16_t>(EUROGAM_STANDARD_GROUP | pairs << 9 | g);
    }
    return out;
}

int next_yale_event(int stream, uint16_t *body, int *nwords)
{
    for (;;) {
        reset_hits();
        int rc = find_event_start(stream);
        if (rc <= 0)
            return rc;
        if (trace_above(4))
            std::printf("Yale-format:  Event start addr %08x data %04x %04x\n", trace_address(inptr), inptr[0],
                        inend - inptr > 1 ? inptr[1] : 0);
        event_state e{body};
        module_result r;
        while ((r = next_module(e)) == module_result::taken) {
        }
        if (r == module_result::dropped) {
            inptr = inend;
            continue;
        }
        *nwords = static_cast<int>(emit_groups(e.cursor) - body);
        if (*nwords == 0)
            badevents++;
        return 1;
    }
}

} // namespace

int translator_init()
{
    clear_tables();
    cf_file_init();
    std::printf("Yale format translator init completed ...\n");
    if (trace_above(4))
        for (int i = 0; i < n_address_words; i++)
            if (groups_defined[i] >= 0)
                std::printf("Yale format init: i %d group %d item %d ...\n", i, groups_defined[i],
                            items_defined[i]);
    return 0;
}

int translate(int stream, uint16_t *out, uint16_t *outend)
{
    return translate_events(stream, out, outend, next_yale_event);
}

} // namespace yale
