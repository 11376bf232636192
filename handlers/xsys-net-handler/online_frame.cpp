/*
 * Runs the read loop of the on-line sources. online_dev_read calls the given reader until it
 * returns non-zero, waiting num_sleep_msec between tries only while the run state stays online. It
 * then clips the block to event_block_length and brings it to host order. set_sleep_time sets the
 * interval before reads start, and set_spy_source fills the host's spysource for a later open.
 */
#include "online_frame.h"

#include <sys/select.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin_trace.h"
#include "tarvikcntl.h"

int num_sleep_msec = 100;
int instream = 1;

namespace {

constexpr int default_sleep_msec = 100;
constexpr long max_sleep_msec = 600000;
constexpr int header_words_first = 8;
constexpr int header_words_end = 56;
constexpr int spy_source_size = 256; // the host's spysource

// The first eight 32-bit words, or those of a shorter block.
void trace_block(int result, const char *buffer)
{
    std::fprintf(stderr, "\n");
    std::printf("return code=0x%x\n", static_cast<unsigned>(result));
    // Only whole 32-bit words within the block are printed; a negative result prints none.
    for (int i = 0; i < 8 && 4 * i + 4 <= result; i++) {
        uint32_t w;
        std::memcpy(&w, buffer + 4 * i, sizeof w);
        std::printf("0x%08x ", w);
    }
    std::printf("\n\n");
}

} // namespace

bool set_sleep_time(const char *text)
{
    // Set first, so a rejected value leaves the default in place.
    num_sleep_msec = default_sleep_msec;
    if (!text)
        return true;
    char *end = nullptr;
    long ms = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || ms < 1 || ms > max_sleep_msec)
        return false;
    num_sleep_msec = static_cast<int>(ms);
    return true;
}

void wait_poll_interval(int ms)
{
    // The wait does not fit in the microsecond field alone from 977 ms on.
    long usec = static_cast<long>(ms) * 1024;
    // ms x 1024 microseconds, split into seconds and microseconds: 1000 ms gives 1 s and 24000 us.
    timeval t{usec / 1000000, static_cast<suseconds_t>(usec % 1000000)};
    select(0, nullptr, nullptr, nullptr, &t);
}

void online_block_to_host(char *buffer, int length)
{
    // A block under 56 bytes reverses only its own whole words from byte 8: a 40-byte block
    // reverses bytes 8-39.
    int end = length < header_words_end ? length & ~3 : header_words_end;
    for (int i = header_words_first; i < end; i += 4)
        byteswap(buffer + i, 1, 4);
    byteswap(buffer, length / 2, 2);
}

int online_dev_read(int stream, char *buffer, int *offset, spy_reader read, const char *warning)
{
    (void)stream;
    int result;
    while ((result = read(instream, buffer, event_block_length)) == 0) {
        if (trace_above(3))
            std::fprintf(stderr, ".");
        if (input_run_state != online_run_state)
            return 0;
        wait_poll_interval(num_sleep_msec);
    }
    if (trace_above(3))
        trace_block(result, buffer);
    // Read errors and end-of-source codes alike end the read with 0.
    if (result < 0)
        return 0;
    if (result > event_block_length) {
        std::printf("%s online read: ***warning! input data block truncated: eventbuf too small\n", warning);
        result = event_block_length;
    }
    online_block_to_host(buffer, result);
    *offset = 0;
    return result;
}

void set_spy_source(const char *message)
{
    std::snprintf(spysource, spy_source_size, "%s", message ? message : "");
}
