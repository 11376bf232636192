// The Gammasphere event loop. An event starts at a separator word (0xFFFF or 0xBBBB); its items
// follow the 12-byte header in a fixed order. Events whose header is out of range, whose items
// run past the block's end, whose detector gives a group number the event format cannot carry,
// or which name one group twice (the trigger group 255 included) are dropped and counted bad.
#include "gsphere_translator.h"

#include <cstdio>

#include "gsphere_reads.h"
#include "tarvikblocks.h"
#include "tarvikcntl.h"
#include "tarvikstats.h"
#include "translator_frame.h"

namespace gsphere {
namespace {

// The 12-byte header is six 16-bit words: separator, word count, two fold bytes, two counts and a
// packed count word.
constexpr int header_words = 6;
constexpr int fma_words = 3;
constexpr int max_groups = 256;

// Groups already written for the current event. At most 1 + 20 + 15 + 15 + 1 = 52 entries are made
// (trigger, germaniums, 4-bit proton and alpha counts, FMA), so the array cannot fill.
int groupsfound[max_groups];
int ngroups;

bool trace_above(int level)
{
    return sort_cntl != nullptr && sort_cntl->input_trace > level;
}

// Truncated to 32 bits; used only in trace output.
unsigned address(const void *p)
{
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

struct event_header {
    int nwords, clean_ge_fold, total_ge_fold, lowres_ge, raw_bgo;
    int nalphas, nprotons, nneutrons, fma_present;
};

// Word 5 packs four counts. For example, 0x4123 gives alphas 3, protons 2, neutrons 1, and bit 14
// sets fma_present 1.
event_header header_at(const uint16_t *h)
{
    return {h[1],         h[2] & 0xFF,       h[2] >> 8, h[3], h[4], h[5] & 0xF, h[5] >> 4 & 0xF,
            h[5] >> 8 & 0xF, h[5] >> 14 & 1};
}

bool is_separator(uint16_t w)
{
    return w == 0xFFFF || w == 0xBBBB;
}

// Moves inptr to the next separator with at least its word count after it, fetching blocks.
int find_event(int stream)
{
    for (;;) {
        while (inptr < inend && !is_separator(*inptr))
            inptr++;
        // The separator and its word count must both be in the block, because the caller reads
        // h[1] at once. Otherwise the next block is fetched.
        if (inend - inptr >= 2)
            return 1;
        int rc = fetch_block(stream);
        if (rc <= 0) {
            if (trace_above(0))
                std::printf("Input_get_next_block:: ret=%d\n", rc);
            return rc;
        }
    }
}

// Records a group number for this event; false when it is already there.
bool new_group(int group)
{
    // A linear search, since an event holds at most 52 groups.
    for (int i = 0; i < ngroups; i++)
        if (groupsfound[i] == group)
            return false;
    groupsfound[ngroups++] = group;
    return true;
}

// out walks the output and at walks the input. Once ok is false it stays false, so later puts do
// nothing and the caller drops the event.
struct item_writer {
    uint16_t *out;
    uint16_t *at;
    bool ok = true;

    // One item of `words` words as group `group`; refused when the group does not fit or repeats.
    void put(int group, bool fits, const uint16_t *data, int n, int words)
    {
        if (!ok)
            return;
        if (!fits || !new_group(group)) {
            ok = false;
            return;
        }
        out = eurogam_put_group(out, group, data, n);
        // at moves by the item's input words, which can exceed the words written: a proton or
        // alpha takes two input words, the detector and one data word, but writes one.
        at += words;
    }
};

void write_trigger(uint16_t *&out, const event_header &e)
{
    const uint16_t words[8] = {
        static_cast<uint16_t>(e.total_ge_fold), static_cast<uint16_t>(e.clean_ge_fold),
        static_cast<uint16_t>(e.raw_bgo),       static_cast<uint16_t>(e.lowres_ge),
        static_cast<uint16_t>(e.fma_present),   static_cast<uint16_t>(e.nneutrons),
        static_cast<uint16_t>(e.nprotons),      static_cast<uint16_t>(e.nalphas)};
    out = eurogam_put_group(out, trigger_group, words, 8);
}

void write_items(item_writer &w, const event_header &e)
{
    for (int i = 0; i < e.clean_ge_fold && w.ok; i++) {
        // The first word packs side and detector as side * 1000 + detector. For example, 3042
        // gives group 42, side 3.
        int d = w.at[0] % 1000;
        uint16_t words[2] = {static_cast<uint16_t>(w.at[0] / 1000), w.at[1]};
        if (trace_above(4))
            std::printf("Gsphere-format: group=%d side=%d ... \n", d, words[0]);
        w.put(d, d <= EUROGAM_MAX_STANDARD_GROUP, words, 2, 2);
    }
    if (trace_above(3))
        std::printf("Gsphere-format: %08x Protons =%d\n", address(w.at), e.nprotons);
    for (int i = 0; i < e.nprotons && w.ok; i++) {
        // Proton detector 0 becomes group 121; the result must still fit a standard group.
        int g = w.at[0] + proton_group_base;
        if (trace_above(4))
            std::printf("Gsphere-format: %08x group=%d\n", address(w.at), g);
        w.put(g, g <= EUROGAM_MAX_STANDARD_GROUP, w.at + 1, 1, 2);
    }
    if (trace_above(3))
        std::printf("Gsphere-format: %08x Alphas =%d\n", address(w.at), e.nalphas);
    for (int i = 0; i < e.nalphas && w.ok; i++) {
        // Alpha groups start at 256, so they are checked against the extended limit.
        int g = w.at[0] + alpha_group_base;
        if (trace_above(4))
            std::printf("Gsphere-format: %08x group=%d\n", address(w.at), g);
        w.put(g, g <= EUROGAM_MAX_GROUP, w.at + 1, 1, 2);
    }
    if (trace_above(3))
        std::printf("Gsphere-format: %08x FMA =%d\n", address(w.at), e.fma_present);
    if (e.fma_present && w.ok) {
        if (trace_above(4))
            std::printf("Gsphere-format: %08x group=%d\n", address(w.at), fma_group);
        // The three FMA words are copied unchanged into group 254, which always fits.
        w.put(fma_group, true, w.at, fma_words, fma_words);
    }
}

// The input words the items take, for example 4 germaniums, 1 proton and an FMA item give 2 * 5 +
// 3 = 13. This lets the whole event be checked against the block's end before any item is read.
int item_words(const event_header &e)
{
    return 2 * (e.clean_ge_fold + e.nprotons + e.nalphas) + (e.fma_present ? fma_words : 0);
}

int next_gsphere_event(int stream, uint16_t *body, int *nwords)
{
    for (;;) {
        // Reset for every attempt, including one after a dropped event.
        ngroups = 0;
        int rc = find_event(stream);
        if (rc <= 0)
            return rc;
        uint16_t *h = inptr;
        // A zero word count sends the reader to the next block, passing over the rest of this one.
        if (h[1] == 0) {
            rc = fetch_block(stream);
            if (rc <= 0) {
                if (trace_above(0))
                    std::printf("Input_get_next_block: ret=%d\n", rc);
                return rc;
            }
            continue;
        }
        // A header cut by the block's end is counted bad, and the rest of the block is dropped.
        if (inend - h < header_words) {
            badevents++;
            inptr = inend;
            continue;
        }
        event_header e = header_at(h);
        // Set before the checks, so a rejected event's search resumes after its header.
        inptr = h + header_words;
        if (trace_above(4))
            std::printf("Gsphere-format: evheader %08x nwords=%d, clean_ge =%d\n", address(h), e.nwords,
                        e.clean_ge_fold);
        if (e.nwords > max_event_words || e.clean_ge_fold > max_clean_ge_fold || item_words(e) > inend - inptr) {
            badevents++;
            continue;
        }
        if (trace_above(4)) {
            std::printf("Gsphere-format: evheader %08x out %x\n", address(h), address(body - 2));
            std::printf("Gsphere-format: fma %x n %x p %x a %x\n", e.fma_present, e.nneutrons, e.nprotons,
                        e.nalphas);
        }
        uint16_t *out = body;
        write_trigger(out, e);
        // Entering 255 makes any item that names group 255 a repeat, so the event is refused.
        new_group(trigger_group);
        if (trace_above(3))
            std::printf("Gsphere-format: clean_ge_fold =%d\n", e.clean_ge_fold);
        item_writer w{out, inptr};
        write_items(w, e);
        // inptr moves past the items read even for a refused event, so the next search starts
        // there.
        inptr = w.at;
        if (!w.ok) {
            badevents++;
            continue;
        }
        *nwords = static_cast<int>(w.out - body);
        return 1;
    }
}

} // namespace

int translator_init()
{
    devread = read_prescan;
    return devread;
}

// Each event comes from next_gsphere_event through the shared translator frame.
int translate(int stream, uint16_t *out, uint16_t *outend)
{
    return translate_events(stream, out, outend, next_gsphere_event);
}

} // namespace gsphere
