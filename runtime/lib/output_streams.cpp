// The output streams: the memory the generated OUTPUT code writes its events into, and the
// packing of the events handed over into blocks for the stream's files (output_files.cpp).
#include "output_streams.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "block_reader.h"
#include "output_state.h"
#include "tarvik-unix.h"
#include "tarvikblocks.h"
#include "tarvikcntl.h"

extern "C" {
int *outptr1, *outptr2, *outptr3, *outptr4;
int *outend1, *outend2, *outend3, *outend4;
long outhwm1, outhwm2, outhwm3, outhwm4;
}

namespace tarvik {
namespace output_detail {

stream_state streams[output_stream_count];
int64_t max_file_size = default_output_file_size;
bool any_failure;
std::string unblocked_dir;

} // namespace output_detail

namespace {

using namespace output_detail;

// 32-bit words of one block's data, the terminator pair included.
constexpr size_t block_words = (output_block_length - block_header_bytes) / 4;
constexpr size_t event_room_bytes = block_words * 4 - 4;   // for events, before the terminator
// The generated code writes events into an area far longer than a block (outend lies in its
// middle), so that it never has to cut or restart an event at a block's end; outhwm, at the
// block's end, makes it hand the events over, and the writer packs them into blocks and keeps
// those that do not fill one for the next. Pages are only used when written.
constexpr size_t area_bytes = size_t(4) << 20;
constexpr size_t area_words = area_bytes / 4;

std::string common_handler;

int **const out_ptrs[output_stream_count] = {&outptr1, &outptr2, &outptr3, &outptr4};
int **const out_ends[output_stream_count] = {&outend1, &outend2, &outend3, &outend4};
long *const out_hwms[output_stream_count] = {&outhwm1, &outhwm2, &outhwm3, &outhwm4};

bool stream_ok(int stream)
{
    return stream >= 1 && stream <= output_stream_count;
}

// The next event goes after the `kept` words at the start of the area.
void point_at_block(int k, size_t kept)
{
    int *start = streams[k].area;
    *out_ptrs[k] = start + kept;
    *out_ends[k] = start + area_words / 2;
    *out_hwms[k] = reinterpret_cast<long>(start + block_words - 1);
}

struct event_span {
    size_t first;   // 16-bit word of its marker
    size_t bytes;
};

// The events up to the terminator; false when an event's length does not lead to the next one.
bool walk_events(const uint16_t *w, size_t n, std::vector<event_span> &events)
{
    size_t p = 0;
    while (p + 2 <= n && w[p] == EUROGAM_EVENT_MARKER) {
        size_t bytes = w[p + 1];
        if (bytes == EUROGAM_END_WORD)
            return true;
        if (bytes < 4 || bytes % 4 || p + bytes / 2 > n)
            return false;
        events.push_back({p, bytes});
        p += bytes / 2;
    }
    return false;
}

void tell_unnamed(int k)
{
    stream_state &s = streams[k];
    if (s.told_unnamed)
        return;
    s.told_unnamed = true;
    std::fprintf(stderr, "sorter: the sort program OUTPUTs to stream %d, which no --output names: "
                         "its events are not written (counted in the summary)\n", k + 1);
}

void tell_too_long(int k, size_t bytes)
{
    stream_state &s = streams[k];
    if (s.told_too_long)
        return;
    s.told_too_long = true;
    sort_message(("output stream " + std::to_string(k + 1) + ": an event of " + std::to_string(bytes) +
                  " bytes does not fit a block of " + std::to_string(output_block_length) +
                  " bytes; such events are not written (counted in the summary)\n").c_str(), 1);
}

// The events in as few blocks as their order allows; with keep_last the events of the last
// block, which another event may yet fill, are not written but returned.
std::vector<event_span> write_events(int k, const uint16_t *w, const std::vector<event_span> &events, bool keep_last)
{
    stream_state &s = streams[k];
    std::vector<event_span> in_block;
    if (s.unblocked && !s.failed) {
        for (const event_span &e : events)
            write_unblocked(k, w + e.first, e.bytes);
        return in_block;
    }
    if (s.path.empty() || s.failed) {
        s.totals.dropped += long(events.size());
        if (!events.empty() && s.path.empty())
            tell_unnamed(k);
        return in_block;
    }
    static unsigned char block[output_block_length];
    size_t used = 0;
    for (const event_span &e : events) {
        if (e.bytes > event_room_bytes) {
            tell_too_long(k, e.bytes);
            s.totals.dropped++;
            continue;
        }
        if (used + e.bytes > event_room_bytes) {
            emit_block(k, block, used, long(in_block.size()));
            used = 0;
            in_block.clear();
        }
        std::memcpy(block + block_header_bytes + used, w + e.first, e.bytes);
        used += e.bytes;
        in_block.push_back(e);
    }
    if (!in_block.empty() && !keep_last) {
        emit_block(k, block, used, long(in_block.size()));
        in_block.clear();
    }
    return in_block;
}

// The events from the start of the area to the terminator: the full blocks are written, the
// events of the last one are moved to the start of the area (all written when `all`).
void hand_over(int k, bool all)
{
    stream_state &s = streams[k];
    uint16_t *w = reinterpret_cast<uint16_t *>(s.area);
    std::vector<event_span> events;
    if (!walk_events(w, area_bytes / 2, events))
        sort_message(("output stream " + std::to_string(k + 1) +
                      ": the events handed over hold a damaged one; the events before it are written\n").c_str(), 1);
    size_t kept_halves = 0;
    for (const event_span &e : write_events(k, w, events, !all)) {   // in order, so never overwritten before moved
        std::memmove(w + kept_halves, w + e.first, e.bytes);
        kept_halves += e.bytes / 2;
    }
    point_at_block(k, kept_halves / 2);
}

} // namespace

namespace output_detail {

void flush_pending(int k)
{
    stream_state &s = streams[k];
    if (!s.area || *out_ptrs[k] == s.area)
        return;
    uint16_t *end = reinterpret_cast<uint16_t *>(*out_ptrs[k]);
    end[0] = EUROGAM_EVENT_MARKER;
    end[1] = EUROGAM_END_WORD;
    hand_over(k, true);
}

void append_event(int k, const uint16_t *event, size_t bytes)
{
    int *at = *out_ptrs[k];
    std::memcpy(at, event, bytes);
    *out_ptrs[k] = at + bytes / 4;
    if (reinterpret_cast<long>(*out_ptrs[k]) < *out_hwms[k])
        return;
    uint16_t *end = reinterpret_cast<uint16_t *>(*out_ptrs[k]);
    end[0] = EUROGAM_EVENT_MARKER;
    end[1] = EUROGAM_END_WORD;
    hand_over(k, false);
}

} // namespace output_detail

namespace {

std::string stream_label(int k)
{
    return "Output stream " + std::to_string(k + 1) + ": ";
}

} // namespace

void set_output_path(int stream, const std::string &path)
{
    if (stream_ok(stream))
        streams[stream - 1].path = path;
}

void set_output_handler(int stream, const std::string &name)
{
    if (stream == 0)
        common_handler = name;
    else if (stream_ok(stream))
        streams[stream - 1].handler = name;
}

void set_output_plugin(int stream, const output_plugin_api &api)
{
    if (stream_ok(stream)) {
        streams[stream - 1].api = api;
        streams[stream - 1].handler = api.path;
    }
}

void set_output_unblocked(const std::string &dir)
{
    unblocked_dir = dir;
}

void set_output_max_file_size(int64_t bytes)
{
    max_file_size = bytes;
}

bool output_stream_named(int stream)
{
    return stream_ok(stream) && !streams[stream - 1].path.empty();
}

const std::string &output_path(int stream)
{
    static const std::string none;
    return stream_ok(stream) ? streams[stream - 1].path : none;
}

bool output_stream_uses_plugin(int stream)
{
    if (!output_stream_named(stream))
        return false;
    const stream_state &s = streams[stream - 1];
    return plugin_bound(s) || !s.handler.empty() || !common_handler.empty();
}


int output_handler_without_file()
{
    bool any_named = false;
    for (int k = 0; k < output_stream_count; k++) {
        if (!streams[k].handler.empty() && streams[k].path.empty())
            return k + 1;
        any_named = any_named || !streams[k].path.empty();
    }
    return !common_handler.empty() && !any_named ? -1 : 0;
}

bool output_streams_open(std::string &error)
{
    sort_cntl->output_maxfileoffset = max_file_size;
    for (int k = 0; k < output_stream_count; k++) {
        stream_state &s = streams[k];
        if (!s.area) {
            void *p = mmap(nullptr, area_bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (p == MAP_FAILED) {
                error = std::string("no memory for the output blocks: ") + std::strerror(errno);
                return false;
            }
            s.area = static_cast<int *>(p);
        }
        point_at_block(k, 0);
    }
    for (int k = 0; k < output_stream_count; k++) {
        stream_state &s = streams[k];
        if (s.path.empty())
            continue;
        if (!unblocked_dir.empty()) {
            s.unblocked = true;
            if (!open_unblocked(k, error))
                return false;
            continue;
        }
        std::string name = s.handler.empty() ? common_handler : s.handler;
        if (!name.empty() && !plugin_bound(s)) {
            if (!load_output_plugin(name, s.api, error))
                return false;
            s.handler = name;
        }
        if (plugin_bound(s) && s.api.init(k + 1) < 0) {
            error = "output plug-in " + s.api.path + " cannot start stream " + std::to_string(k + 1);
            return false;
        }
        s.totals.named = true;
        s.totals.handler = s.handler;
        if (!open_file(k, error))
            return false;
    }
    return true;
}

bool output_write_events(int stream, const uint16_t *words, size_t n)
{
    if (!stream_ok(stream))
        return false;
    flush_pending(stream - 1);   // the events written before these go first
    std::vector<event_span> events;
    walk_events(words, n, events);
    stream_state &s = streams[stream - 1];
    if (s.unblocked)
        write_unblocked_break(stream - 1);
    write_events(stream - 1, words, events, false);
    if (s.unblocked)
        write_unblocked_break(stream - 1);   // these events end a block of their own
    return !streams[stream - 1].failed;
}

bool output_streams_close()
{
    for (int k = 0; k < output_stream_count; k++) {
        stream_state &s = streams[k];
        flush_pending(k);
        std::string why;
        if (!close_file(k, why)) {
            s.failed = any_failure = true;
            sort_message(("output stream " + std::to_string(k + 1) + ": " + why + "\n").c_str(), 1);
        }
        if (plugin_bound(s) && s.api.flush)
            s.api.flush(k + 1);
    }
    return !any_failure;
}

bool output_failed()
{
    return any_failure;
}

const output_stream_totals &output_totals(int stream)
{
    static const output_stream_totals none;
    return stream_ok(stream) ? streams[stream - 1].totals : none;
}

std::vector<std::string> output_summary_lines()
{
    std::vector<std::string> lines;
    for (int k = 0; k < output_stream_count; k++) {
        const stream_state &s = streams[k];
        const output_stream_totals &t = s.totals;
        if (s.unblocked)
            continue;   // the sort that joins the shares' events counts them
        std::string dropped = std::to_string(t.dropped) + " events dropped";
        if (!t.named) {
            if (t.dropped)
                lines.push_back(stream_label(k) + "not opened, " + dropped);
            continue;
        }
        std::string line = stream_label(k) + std::to_string(t.events) + " events in " + std::to_string(t.blocks) +
                           " blocks to ";
        for (size_t i = 0; i < t.files.size(); i++)
            line += (i ? ", " : "") + t.files[i];
        if (!t.handler.empty())
            line += " (" + t.handler + ")";
        if (s.failed)
            line += ", stopped by a failed write";
        if (t.dropped)
            line += ", " + dropped;
        lines.push_back(line);
    }
    return lines;
}

void output_streams_reset()
{
    for (int k = 0; k < output_stream_count; k++) {
        stream_state &s = streams[k];
        std::string why;
        close_file(k, why);
        int *area = s.area;
        s = stream_state{};
        s.area = area;
    }
    common_handler.clear();
    unblocked_dir.clear();
    max_file_size = default_output_file_size;
    any_failure = false;
}

} // namespace tarvik

extern "C" void put_block(void *, int stream)
{
    // The pointer is not needed: the block's events are found from its start.
    if (tarvik::stream_ok(stream) && tarvik::streams[stream - 1].area)
        tarvik::hand_over(stream - 1, false);
}
