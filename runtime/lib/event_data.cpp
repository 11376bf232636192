// The event data tables and the Eurogam event unpacker: every event of the current block is
// walked once, and only what it sets is reset before the next one, so the cost per event is
// proportional to the event's size, not to the tables'.
#include "unpack.h"

#include <cstring>

#include "counter_random.h"
#include "tarvik-unix.h"
#include "tarvikblocks.h"

extern "C" {
void *groups[TVK_MAX_GROUPS];
void *groups_addr[TVK_MAX_GROUPS];
void *simples[TVK_MAX_ADDRESSES];
void *simples_addr[TVK_MAX_ADDRESSES];
int groups_found[TVK_MAX_GROUPS + 1];
int simples_found[TVK_MAX_SIMPLES + 1];
int *triggers[TVK_MAX_TRIGGERS];
int trigger_length[TVK_MAX_TRIGGERS];
long long TSInEvent[TVK_TIMESTAMP_INDEXES];
}

namespace {

constexpr uint16_t event_marker = 0xFFFF;
constexpr uint16_t kind_single = 0;     // top two bits of a word after the event head
constexpr uint16_t kind_standard = 1;
constexpr uint16_t kind_extended = 2;

const uint16_t *block_start;   // the event offsets that key the random numbers count from here
const uint16_t *cursor;
const uint16_t *block_end;

// What simples[a] holds between events: a sortword placed AT an address below 16384 keeps its
// pointer there, and an event word at that address only covers it for that event.
void *simple_rest[TVK_MAX_SIMPLES];

void add_single(const uint16_t *pair)
{
    unsigned a = pair[0] & 0x3FFFu;
    if (simples[a] != simple_rest[a])
        return;                         // a repeated address: the first one counts
    void *p = const_cast<uint16_t *>(pair);
    simples[a] = p;
    if (simples_addr[a])
        *static_cast<void **>(simples_addr[a]) = p;
    simples_found[++simples_found[0]] = static_cast<int>(a);
}

void add_group(unsigned g, const uint16_t *header)
{
    if (groups[g])
        return;
    groups[g] = const_cast<uint16_t *>(header);
    groups_found[++groups_found[0]] = static_cast<int>(g);
}

// The timestamp records of this event: the groups and the items each one set.
constexpr int timestamp_groups = 256;     // the index keeps the group in its low byte
constexpr int timestamp_items = TVK_TIMESTAMP_INDEXES / timestamp_groups;
int stamped_items[timestamp_groups];
int stamped_groups[timestamp_groups];
int nstamped;

// A record's words, four per item; a record of a group above 255 is passed over, since its
// timestamps would land on those of another group.
bool add_timestamps(unsigned g, const uint16_t *w, long n)
{
    if (n % EUROGAM_TIMESTAMP_WORDS != 0 || n / EUROGAM_TIMESTAMP_WORDS > timestamp_items)
        return false;
    if (g >= timestamp_groups || stamped_items[g])
        return true;
    int items = static_cast<int>(n / EUROGAM_TIMESTAMP_WORDS);
    for (int p = 0; p < items; p++, w += EUROGAM_TIMESTAMP_WORDS) {
        uint64_t t = 0;
        for (int k = 0; k < EUROGAM_TIMESTAMP_WORDS; k++)
            t = t << 16 | w[k];
        TSInEvent[p << 8 | static_cast<int>(g)] = static_cast<long long>(t);
    }
    if (items > 0) {
        stamped_items[g] = items;
        stamped_groups[nstamped++] = static_cast<int>(g);
    }
    return true;
}

void clear_timestamps()
{
    for (int i = 0; i < nstamped; i++) {
        int g = stamped_groups[i];
        for (int p = 0; p < stamped_items[g]; p++)
            TSInEvent[p << 8 | g] = 0;
        stamped_items[g] = 0;
    }
    nstamped = 0;
}

// Walks the groups and single parameters between the event head and its end.
bool unpack_body(const uint16_t *p, const uint16_t *end)
{
    while (p < end) {
        uint16_t h = *p;
        long room = end - p;
        long used;
        switch (h >> 14) {
        case kind_single:
            if (room < 2)
                return false;
            add_single(p);
            used = 2;
            break;
        case kind_standard:
            used = 1 + ((h >> 8) & 0x3F);
            if (used > room)
                return false;
            add_group(h & 0xFFu, p);
            break;
        case kind_extended:
            if (room < 2)
                return false;
            used = 2 + (h & 0x3FFF);
            if (used > room)
                return false;
            if ((p[1] & 0xFC00u) == EUROGAM_TIMESTAMP_RECORD) {
                if (!add_timestamps(p[1] & 0x3FFu, p + 2, used - 2))
                    return false;
            } else if (p[1] > EUROGAM_MAX_GROUP) {
                return false;
            } else {
                add_group(p[1], p);
            }
            break;
        default:
            return false;
        }
        p += used + (used & 1);         // groups fill an even number of words
    }
    return p == end;
}

} // namespace

namespace tarvik {

int unpack_badevents = 0;

void unpack_set_block(const uint16_t *words, size_t nwords)
{
    unpack_clear_event();
    block_start = words;
    cursor = words;
    block_end = words + nwords;
}

void unpack_clear_event()
{
    for (int i = 1; i <= groups_found[0]; i++)
        groups[groups_found[i]] = nullptr;
    groups_found[0] = 0;
    for (int i = 1; i <= simples_found[0]; i++) {
        int a = simples_found[i];
        simples[a] = simple_rest[a];
        if (simples_addr[a])
            *static_cast<void **>(simples_addr[a]) = simple_rest[a];
    }
    simples_found[0] = 0;
    clear_timestamps();
}

} // namespace tarvik

extern "C" int eurogam_unpack_init(void)
{
    std::memset(groups, 0, sizeof groups);
    groups_found[0] = 0;
    simples_found[0] = 0;
    std::memcpy(simple_rest, simples, sizeof simple_rest);
    cursor = block_end = nullptr;
    tarvik::unpack_badevents = 0;
    return 0;
}

// Returns 1 with the next sound event unpacked, 0 at the end of the block. A broken event is
// counted in unpack_badevents and skipped when its length can be trusted; otherwise the rest of the
// block is given up, since no later event can be found reliably.
extern "C" int eurogam_unpack(void)
{
    tarvik::unpack_clear_event();
    while (cursor < block_end) {
        long left = block_end - cursor;
        if (left < 2 || cursor[0] != event_marker) {
            tarvik::unpack_badevents++;
            break;
        }
        unsigned nbytes = cursor[1];
        if (nbytes == EUROGAM_END_WORD)
            break;                      // the terminator pair
        if ((nbytes & 1) || nbytes < 4 || nbytes / 2 > static_cast<unsigned long>(left)) {
            tarvik::unpack_badevents++;
            break;
        }
        if (nbytes == 4) {              // an event with no data: bad, but its length is sound
            cursor += 2;
            tarvik::unpack_badevents++;
            continue;
        }
        const uint16_t *event = cursor;
        cursor += nbytes / 2;
        if (cursor == block_end) {      // no terminator: the event may have been cut short
            tarvik::unpack_badevents++;
            break;
        }
        if (unpack_body(event + 2, cursor)) {
            tarvik::random_at_event(event - block_start);
            return 1;
        }
        tarvik::unpack_clear_event();
        tarvik::unpack_badevents++;
    }
    cursor = block_end;
    return 0;
}
