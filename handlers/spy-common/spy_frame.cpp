/*
 * Shared machinery of the spy input handlers. Init takes the wait between polls from
 * SORTSLEEPTIME. The device read then calls a flavour's read function on stream 1 until a block
 * comes, sleeping between tries in short slices so that a stop or bailout is seen quickly. A block
 * that comes is capped at event_block_length and byte-swapped in place. Close and command helpers
 * report skipped blocks and set the block length or spy source.
 */
#include "spy_frame.h"

#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cf_path.h"
#include "tarvikcntl.h"
#include "tarvikinput.h"

// Set by spy_handler_init, before any read waits on it.
int num_sleep_msec = 100;

namespace {

constexpr int polling_run_state = 5;
constexpr long slice_usec = 100000;    // a stop is seen within this, however long the interval
// Bounds the copy into spysource, with room for the terminating zero.
constexpr int spy_source_size = 256;   // the host's spysource

bool trace_above(int level)
{
    return sort_cntl != nullptr && sort_cntl->input_trace > level;
}

void sleep_usec(long usec)
{
    timespec t{usec / 1000000, (usec % 1000000) * 1000};
    nanosleep(&t, nullptr);
}

// Prints the first eight words as they arrived, before the swap.
void trace_block(const char *buffer, int rc)
{
    std::fprintf(stderr, "\n");
    std::printf("return code=0x%x\n", static_cast<unsigned>(rc));
    for (int i = 0; i < 8; i++) {
        uint32_t word;
        std::memcpy(&word, buffer + 4 * i, sizeof word);
        std::printf("0x%08x ", word);
    }
    std::printf("\n\n");
}

// The block's twelve 32-bit header words at bytes 8-55 come big-endian, and every 16-bit word
// after the 16-bit swap; only words inside the block are touched.
void swap_block(char *buffer, int n)
{
    // Header words are swapped only when all four bytes lie inside the block. The whole block is
    // then swapped as 16-bit words; an odd length leaves its last byte alone (n = 1025 swaps 512
    // words).
    for (int at = 8; at + 4 <= n && at < 56; at += 4)
        byteswap(buffer + at, 1, 4);
    byteswap(buffer, n / 2, 2);
}

} // namespace

int spy_sleep_msec(const char *text)
{
    // A missing or empty setting gives 100 ms.
    if (!text || !*text)
        return 100;
    char *end = nullptr;
    long v = std::strtol(text, &end, 10);
    // Trailing text, a negative value or one over 3600000 also falls back to 100: "250ms" gives
    // 100.
    if (*end != '\0' || v < 0 || v > 3600000)
        return 100;
    return static_cast<int>(v);
}

bool spy_polling()
{
    return input_run_state == polling_run_state && !atl_get_bailout_status();
}

void spy_wait(int msec)
{
    // The milliseconds are scaled by 1024 into microseconds: 100 ms gives 102400 µs, slept as
    // 100000 and then 2400. Polling is checked between slices, and at least one slice is always
    // slept.
    long left = static_cast<long>(msec) * 1024;
    do {
        long now = left < slice_usec ? left : slice_usec;
        sleep_usec(now);
        left -= now;
    } while (left > 0 && spy_polling());
}

int spy_handler_init(const spy_flavour &f)
{
    char text[256];
    // A path that is too long is reported, but init still succeeds.
    if (!build_cf_file(basedir)) {
        std::snprintf(text, sizeof text, "%s input handler: configuration path too long (at most %d characters)\n",
                      f.name, cf_file_size - 1);
        sort_message(text, 1);
    }
    num_sleep_msec = spy_sleep_msec(std::getenv("SORTSLEEPTIME"));
    input_handler_type = NET_HANDLER;
    sort_message(f.start_message, 0);
    return 1;
}

int spy_handler_read(int stream, char *buffer, int *offset, int (*dev)(int, char *, int *))
{
    if (trace_above(3))
        std::printf("Entering input_handler_read() stream %d \n", stream);
    int ret = dev(stream, buffer, offset);
    if (ret > 0 && trace_above(3))
        std::printf("InputHandlerRead: stream %d buffer %x ret %d\n", stream,
                    static_cast<unsigned>(reinterpret_cast<uintptr_t>(buffer)), ret);
    return ret;
}

int spy_dev_read(const spy_flavour &f, char *buffer, int *offset, spy_read_fn read)
{
    int rc;
    // 0 means no block yet; the loop keeps waiting, and gives up with 0 once polling stops.
    while ((rc = read(1, buffer, event_block_length)) == 0) {
        if (trace_above(3))
            std::fprintf(stderr, ".");
        if (!spy_polling())
            return 0;
        spy_wait(num_sleep_msec);
    }
    if (trace_above(3))
        trace_block(buffer, rc);
    // A failed read ends as 0, like no block at all.
    if (rc < 0)
        return 0;
    // Only the length is capped: rc is cut to event_block_length.
    if (rc > event_block_length) {
        std::printf("%s online read: ***warning! input data block truncated: eventbuf too small\n", f.name);
        rc = event_block_length;
    }
    swap_block(buffer, rc);
    *offset = 0;
    return rc;
}

int spy_handler_closed(const spy_flavour &f, int stream, int rc, unsigned long long skipped)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s stream %d: Closed\n", f.name, stream);
    sort_message(text, 0);
    if (skipped) {
        std::snprintf(text, sizeof text,
                      "%s stream %d: %llu blocks skipped: the writer overwrote them before they were read\n",
                      f.name, stream, skipped);
        sort_message(text, 1);
    }
    return rc;
}

int spy_handler_command(int number, const char *message, bool takes_source)
{
    if (number == INPUT_COMMAND_BLOCK_LENGTH) {
        char *end = nullptr;
        long length = message ? std::strtol(message, &end, 10) : 0;
        // The number must parse and lie between 1 and TARVIK_MAX_BLOCK_LENGTH. Text after it is
        // ignored, so "4096k" sets 4096.
        if (message && end != message && length >= 1 && length <= TARVIK_MAX_BLOCK_LENGTH)
            event_block_length = static_cast<int>(length);
        else
            std::printf("Input handler command: Invalid block length\n");
    } else if (number == INPUT_COMMAND_SPY_SOURCE && takes_source && message) {
        // Only flavours that take a source accept it, cut to 255 characters.
        std::snprintf(spysource, spy_source_size, "%s", message);
    }
    return 1;
}
