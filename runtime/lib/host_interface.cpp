// The host data and routines that plug-ins bind to by name. Stream n is element n-1.
#include "host_interface.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "byte_swap.h"
#include "input_stop.h"
#include "tarvikstats.h"

namespace {

// The single control block; sort_cntl points at it and host_control returns it by reference.
sort_cntl_struct control_block;
// Atomic, so the routine can be set and read from different threads without a data race.
std::atomic<tarvik::next_block_fn> next_block{nullptr};
std::atomic<bool> reads_cancelled{false};

bool stream_ok(int stream)
{
    // Valid streams are 1 to TARVIK_MAX_STREAMS inclusive; 0 and negative numbers are refused.
    return stream >= 1 && stream <= TARVIK_MAX_STREAMS;
}

// Descriptor 0 would read as "no file" in discfd: move such a descriptor up.
int not_zero(int fd)
{
    if (fd != 0)
        return fd;
    // The copy takes the lowest free descriptor of 1 or above and is closed on exec. The original
    // 0 is closed either way, and -1 comes back when the dup fails.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    return moved;
}

} // namespace

extern "C" {

volatile sort_cntl_struct *sort_cntl = &control_block;
uint16_t *inptr;
uint16_t *inend;
int goodevents, badevents, badblocks;
const char *const buffer_state_names[N_STATES] = {"FREE", "FILLING", "FULL", "CLEARING", "OLD", "INVALID"};
char basedir[1024] = ".";
int discfd[TARVIK_MAX_STREAMS];
char spysource[256];
int spyport;
int input_handler_type, output_handler_type;
int input_deferred_close, input_run_state;
int input_blocks_read, input_eof_reached, input_eof_code;
int input_streams_supported_by_handler = 1;

int input_get_next_block(int stream)
{
    tarvik::next_block_fn fn = next_block.load();
    if (!fn || !stream_ok(stream))
        return 0;
    return fn(stream);
}

void byteswap(void *buffer, int count, int size)
{
    tarvik::byte_order::swap_bytes(buffer, count, size);
}

int discfileopen(int stream)
{
    if (!stream_ok(stream))
        return -1;
    // One byte longer than the record's field, so a name that fills the whole field still gets its
    // terminator.
    char name[sizeof control_block.input[0].data_record.file_name + 1];
    const volatile char *src = sort_cntl->input[stream - 1].data_record.file_name;
    size_t i = 0;
    // Copied byte by byte from the volatile record, stopping at the first zero or at the end of
    // the field.
    for (; i + 1 < sizeof name && i < sizeof control_block.input[0].data_record.file_name && src[i]; i++)
        name[i] = src[i];
    name[i] = '\0';
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    return fd < 0 ? -1 : not_zero(fd);
}

int discfileread(int fd, void *buffer, int length)
{
    // A zero length reads nothing and returns 0; a bad descriptor, a null buffer or a negative
    // length returns -1.
    if (fd < 0 || !buffer || length <= 0)
        return length == 0 ? 0 : -1;
    int total = 0;
    while (total < length) {
        ssize_t n = read(fd, static_cast<char *>(buffer) + total, static_cast<size_t>(length - total));
        // An interrupted read resumes unless a stop was requested or reads are cancelled; in that
        // case it falls through and returns what was read.
        if (n < 0 && errno == EINTR && !tarvik::input_stopped() && !reads_cancelled.load())
            continue;
        if (n < 0)
            return total > 0 ? total : -1;
        if (n == 0)
            break;
        total += static_cast<int>(n);
    }
    return total;
}

int discfileclose(int fd)
{
    // Descriptor 0 stands for no file here and is never closed.
    return fd > 0 ? close(fd) : 0;
}

// Sixteen bytes a line: offset, hex bytes.
void print_lines(const void *buffer, int nbytes)
{
    if (!buffer || nbytes <= 0)
        return;
    const auto *b = static_cast<const unsigned char *>(buffer);
    for (int i = 0; i < nbytes; i += 16) {
        std::printf("%06x:", i);
        for (int j = i; j < i + 16 && j < nbytes; j++)
            std::printf(" %02x", b[j]);
        std::putchar('\n');
    }
}

// Sleeps the given seconds, returning early once the sort is asked to stop.
void wait_abit(int, int seconds)
{
    // Ten naps of 100 ms per second, with the stop checked between them: 3 seconds is up to 30
    // naps.
    for (int i = 0; i < seconds * 10 && !tarvik::input_stopped(); i++) {
        struct timespec t = {0, 100 * 1000 * 1000};
        nanosleep(&t, nullptr);
    }
}

int atl_get_bailout_status(void)
{
    return tarvik::input_stopped() ? 1 : 0;
}

} // extern "C"

namespace tarvik {

sort_cntl_struct &host_control()
{
    return control_block;
}

bool host_set_input_file(int stream, const char *path)
{
    return host_set_input_run(stream, "DISC", path);
}

bool host_set_input_run(int stream, const char *volume, const char *name)
{
    if (!stream_ok(stream) || !volume || !name)
        return false;
    datarec &r = control_block.input[stream - 1].data_record;
    // Both strings must leave room for their terminator: a name exactly the size of the field is
    // refused.
    if (std::strlen(name) >= sizeof r.file_name || std::strlen(volume) >= sizeof r.vol_name)
        return false;
    // The whole record is cleared, so fields from an earlier assignment do not linger.
    std::memset(&r, 0, sizeof r);
    std::strcpy(r.vol_name, volume);
    std::strcpy(r.file_name, name);
    std::strcpy(r.actual_file_name, name);
    r.assigned = 1;
    return true;
}

bool host_set_input_drive(int stream, const char *drive)
{
    if (!stream_ok(stream) || !drive)
        return false;
    char *field = control_block.input[stream - 1].device;
    if (std::strlen(drive) >= sizeof control_block.input[0].device)
        return false;
    std::memset(field, 0, sizeof control_block.input[0].device);
    std::strcpy(field, drive);
    return true;
}

void host_cancel_reads(bool cancel)
{
    reads_cancelled.store(cancel);
}

void host_set_next_block(next_block_fn fn)
{
    next_block.store(fn);
}

void host_reset()
{
    inptr = inend = nullptr;
    goodevents = badevents = badblocks = 0;
    input_blocks_read = input_eof_reached = input_eof_code = 0;
    input_run_state = 0;
    // Zero marks each stream as having no open file, the meaning discfileclose and not_zero rely
    // on.
    for (int &fd : discfd)
        fd = 0;
}

} // namespace tarvik
