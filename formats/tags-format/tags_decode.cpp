/*
 * Decodes the module readouts that follow one TAGS event marker into Eurogam groups in the
 * caller's body area. decode_tags_event resets the group-mode state and runs decode_modules, which
 * reads module headers from the shared inptr/inend block until the next marker. For each defined
 * module, decode_module turns its data words into channels. In module mode each channel becomes a
 * one-word group at once; in group mode channels are collected into per-group slots that
 * emit_groups writes only when the event completes. The collection arrays live across events and
 * are cleared lazily, so begin_event must run first.
 */
#include "tags_decode.h"

#include <cstdio>

#include "plugin_trace.h"
#include "tags_tables.h"
#include "tarvikblocks.h"
#include "tarvikcntl.h"
#include "tarvikinput.h"

namespace {

using namespace tags;

// Group-mode working state, reset for every event.
int16_t tagsaddr_found[n_groups][group_slots];
// Hits per group in the current event; a nonzero count means the group is already listed in
// groups_found and its slots were cleared.
int n_tagsaddr[n_groups];
int groups_found[n_groups];
int n_groups_found;

constexpr uint16_t invalid_header = 0x8000;
// Words left for groups once the event head is reserved in the translated event.
constexpr int body_capacity = TARVIK_MAX_TRANSLATED_EVENT_WORDS - EUROGAM_EVENT_HEAD_WORDS;
constexpr int module_group_words = 4;   // the most one module-mode group takes: extended header

struct channel {
    int sa;
    uint16_t value;
};

// The words of the event being decoded and where its groups go.
struct event_state {
    // body is where the event's groups start, and out is the next free word; their difference is
    // the event length returned.
    uint16_t *body;
    uint16_t *out;
    bool read_any = false;
    bool overflow = false;
};

// The next word of the block; false at the block's end.
bool next_word(uint16_t &w)
{
    if (inptr == nullptr || inptr >= inend)
        return false;
    w = *inptr++;
    return true;
}

// The channel count comes from the header for types 0-2, and is fixed for types 3 and 4. For
// example, type 0 header 0x9805 gives (0x9805 >> 11) & 0xF = 3 channels of module 5.
int nadcs_of(int type, uint16_t header)
{
    switch (type) {
    case 0: return header >> 11 & 0x0F;
    case 1:
    case 2: return header >> 8 & 0x0F;
    case 3: return 14;
    default: return 2;
    }
}

// For types 0 and 1, the sub-address sits above the data bits. With 12 data bits, word 0x3ABC
// gives sa 3 and value 0xABC. Type 2 numbers channels from the top down and gives 0 where the
// pattern bit is clear.
channel decode_channel(int vsn, int type, int nadcs, uint16_t pattern, int i, uint16_t word)
{
    switch (type) {
    case 0:
    case 1: return {(word >> module_databits[vsn]) & module_samask[vsn], static_cast<uint16_t>(word & module_datamask[vsn])};
    case 2: return {nadcs - 1 - i, (pattern >> i & 1) ? word : uint16_t{0}};
    default: return {i, word};   // types 3 and 4: the whole word, channel by position
    }
}

void trace_skipped(int vsn, int sa, uint16_t word)
{
    if (trace_above(1))
        std::printf("Tags Fera handler: data skipped, vsn %d sa %d (word %04x)\n", vsn, sa, word);
}

// Module mode: one group per channel, numbered from the module's base group. Groups 256-1023
// take the extended header; higher numbers cannot be written and are dropped.
void store_module_mode(event_state &e, int vsn, channel ch, uint16_t word)
{
    // The group is the module's base group plus the sub-address, so it can pass 255 and then needs
    // the extended header.
    int group = ch.sa + module_basegroup[vsn];
    if (trace_above(4))
        std::printf("Tags-format: Module_mode - vsn %d sa %d group %d\n", vsn, ch.sa, group);
    if (group > EUROGAM_MAX_GROUP) {
        trace_skipped(vsn, ch.sa, word);
        return;
    }
    // Checked before writing with the largest group size. Setting overflow makes decode_modules
    // stop and end the event as invalid.
    if (e.out - e.body + module_group_words > body_capacity) {
        e.overflow = true;
        return;
    }
    e.out = eurogam_put_group(e.out, group, &ch.value, 1);
}

void store_group_mode(int vsn, channel ch, const uint16_t *at)
{
    // The sub-address comes from the data word and can exceed 63, so the address is range-checked
    // before indexing the tables.
    long address = vsn + static_cast<long>(ch.sa) * 256;
    int g = address >= 0 && address < n_address_words ? groups_defined[address] : -1;
    int item = address >= 0 && address < n_address_words ? items_defined[address] : -1;
    if (trace_above(4))
        std::printf("Tags-format: Group_mode - vsn %d sa %d group %d item %d\n", vsn, ch.sa, g, item);
    // -1 from clear_group_tables marks an address that no group record assigned.
    if (g < 0 || item < 0 || g >= n_groups || item >= group_slots) {
        trace_skipped(vsn, ch.sa, *at);
        return;
    }
    // The first hit of a group in this event zeroes its slots and lists it, so earlier events
    // leave nothing behind.
    if (n_tagsaddr[g] == 0) {
        for (int s = 0; s < group_slots; s++)
            tagsaddr_found[g][s] = 0;
        groups_found[n_groups_found++] = g;
    }
    // A second hit on the same item overwrites the first value.
    tagsaddr_found[g][item] = static_cast<int16_t>(ch.value);
    n_tagsaddr[g]++;
    if (trace_above(4))
        std::printf("TagsFera-format: addr %08x vsn %d sa %d group %d word %04x\n", trace_address(at), vsn,
                    ch.sa, g, *at);
}

// Decodes the pattern and data words of a defined module; false when the block ends inside it.
bool decode_module(event_state &e, const uint16_t *at)
{
    uint16_t header = *at;
    int vsn = header & 0xFF;
    int type = module_pattern[vsn];
    uint16_t pattern = 0;
    // Types 1 to 3 carry a pattern word after the header; type 2 uses it to mask values.
    if (type >= 1 && type <= 3 && !next_word(pattern))
        return false;
    int nadcs = nadcs_of(type, header);
    if (trace_above(4))
        std::printf("Tags-format: addr %08x header %x nadcs %d vsn %d pattern %xdatamask %x\n", trace_address(at),
                    header, nadcs, vsn, pattern, module_datamask[vsn]);
    for (int i = 0; i < nadcs; i++) {
        uint16_t word = 0;
        if (!next_word(word))
            return false;
        // Any word read counts, so the caller can tell an empty event from a bad one.
        e.read_any = true;
        channel ch = decode_channel(vsn, type, nadcs, pattern, i, word);
        if (use_groups)
            store_group_mode(vsn, ch, inptr - 1);
        else
            store_module_mode(e, vsn, ch, word);
    }
    return true;
}

bool module_defined(int vsn)
{
    // Module tables are filled only by module records; module_chans is 0 for a module number no
    // record named.
    return module_chans[vsn] != 0 && module_pattern[vsn] >= 0 && module_pattern[vsn] <= max_pattern;
}

// The module loop: headers and their data words up to the next marker or the block's end.
tags_event_end decode_modules(event_state &e)
{
    uint16_t w = 0;
    // A marker ends the event without being consumed, so find_marker starts the next event there.
    while (inptr != nullptr && inptr < inend && *inptr != EUROGAM_EVENT_MARKER && !e.overflow) {
        const uint16_t *at = inptr;
        next_word(w);
        e.read_any = true;
        if (trace_above(4))
            std::printf("Tags-format: addr %08x header %x\n", trace_address(at), w);
        // 0x8000 has bit 15 set, so it must be tested before the header-bit check.
        if (w == invalid_header) {
            if (trace_above(1))
                std::printf("Tags-format: addr %08x header %x Invalid\n", trace_address(at), w);
            return tags_event_end::invalid;
        }
        if (!(w & 0x8000)) {
            if (trace_above(1))
                std::printf("Tags-format: addr %08x header %x No header found\n", trace_address(at), w);
            return tags_event_end::stray;
        }
        int vsn = w & 0xFF;
        if (!module_defined(vsn)) {
            if (trace_above(1))
                std::printf("Tags-format: addr %08x VSN %d not defined\n", trace_address(at), vsn);
            // Only the header is skipped; the module's data words are then read as headers.
            continue;
        }
        if (!decode_module(e, at))
            return tags_event_end::invalid;
    }
    return e.overflow ? tags_event_end::invalid : tags_event_end::complete;
}

// Resets only the groups hit in the last event, not all 256.
void begin_event()
{
    for (int f = 0; f < n_groups_found; f++)
        n_tagsaddr[groups_found[f]] = 0;
    n_groups_found = 0;
}

// Every item of each group hit, in order of first hit; items not hit are 0.
uint16_t *emit_groups(uint16_t *out)
{
    // Groups come out in order of first hit, each with groups_len items capped at 63. Items not
    // hit stay 0 from the slot clearing.
    for (int f = 0; f < n_groups_found; f++) {
        int g = groups_found[f];
        uint16_t words[max_group_items];
        int n = groups_len[g] < max_group_items ? groups_len[g] : max_group_items;
        for (int j = 0; j < n; j++) {
            words[j] = static_cast<uint16_t>(tagsaddr_found[g][j]);
            if (trace_above(4))
                std::printf("TagsFera format:   Accept Group %d word 0x%x ...\n", g, words[j]);
        }
        out = eurogam_put_group(out, g, words, n);
    }
    return out;
}

} // namespace

tags_event decode_tags_event(uint16_t *body)
{
    begin_event();
    event_state e{body, body};
    tags_event_end end = decode_modules(e);
    if (end == tags_event_end::complete && use_groups)
        e.out = emit_groups(e.out);
    // Any end other than complete reports no words, even when module-mode groups were already
    // written.
    int nwords = end == tags_event_end::complete ? static_cast<int>(e.out - body) : 0;
    return {end, nwords, e.read_any};
}
