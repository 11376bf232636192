// Fuzz target: arbitrary bytes as the events handed to an output stream, once as a passed input
// block and once as the area the generated OUTPUT code fills: the writer must never read past
// the events, and every event it finds is written or counted as dropped.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "output_streams.h"
#include "services.h"
#include "tarvik-unix.h"

extern "C" {
char *specnames[1];
}

namespace {

long accounted(int stream)
{
    const tarvik::output_stream_totals &t = tarvik::output_totals(stream);
    return t.events + t.dropped;
}

// The events a walk from the start finds before the terminator or the first event that does
// not lead to the next.
long events_in(const uint16_t *w, size_t n)
{
    long found = 0;
    for (size_t p = 0; p + 2 <= n && w[p] == 0xffff && w[p + 1] != 0; p += w[p + 1] / 2u) {
        if (w[p + 1] < 4 || w[p + 1] % 4 || p + w[p + 1] / 2u > n)
            break;
        found++;
    }
    return found;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    tarvik::output_streams_reset();
    tarvik::set_output_path(1, "/dev/null");
    tarvik::set_output_path(2, "/dev/null");
    std::string why;
    if (!tarvik::output_streams_open(why))
        __builtin_trap();
    std::vector<uint16_t> words(size / 2);   // exact size, so a stray read is caught
    if (!words.empty())   // memcpy takes no null pointer, even for no bytes
        std::memcpy(words.data(), data, words.size() * 2);
    tarvik::output_write_events(1, words.data(), words.size());

    // The same events in stream 2's area, where the generated code would have built them, with
    // the terminator after them as event_output_end writes it. An event whose length runs past
    // it is read from the area behind, cleared here as far as the longest event reaches.
    size_t n = std::min(words.size(), size_t(1) << 20);
    const size_t longest = 1 << 15;
    auto *area = reinterpret_cast<uint16_t *>(outptr2);
    if (n > 0)
        std::memcpy(area, words.data(), n * 2);
    area[n] = 0xffff;
    area[n + 1] = 0;
    std::memset(area + n + 2, 0, longest * 2);
    long expected = events_in(area, n + 2 + longest);
    put_block(area, 2);
    tarvik::output_streams_close();
    if (accounted(1) != events_in(words.data(), words.size()) || accounted(2) != expected)
        __builtin_trap();
    return 0;
}
