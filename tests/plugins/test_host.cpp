/*
 * Stands in for the sort host that the plug-ins link against: it defines the C globals and
 * callbacks they use, backed by one static control block, a block queue and a message log. Tests
 * fill the queue with queue_block or queue_read_block, and input_get_next_block hands the blocks
 * out one at a time through inptr and inend. Once the queue is empty, it returns the end result
 * set by set_end_result. reset clears the queue, counters, log and control block between runs.
 */
#include "test_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "byte_swap.h"
#include "tarvikstats.h"

namespace {

sort_cntl_struct control_block;
std::deque<std::vector<uint16_t>> queued;
// Owns the block that inptr and inend point into; the next get replaces it, so those pointers are
// valid only until then.
std::vector<uint16_t> current;
int end_result;
std::vector<test_host::message> logged;
int dump_calls, dump_bytes;

} // namespace

extern "C" {

// reset points this back at control_block.
volatile sort_cntl_struct *sort_cntl = &control_block;
uint16_t *inptr;
uint16_t *inend;
int goodevents, badevents, badblocks;
static sort_stats_struct stats_area;
sort_stats_struct *stats = &stats_area;
const char *const buffer_state_names[N_STATES] = {"FREE", "FILLING", "FULL", "CLEARING", "OLD", "INVALID"};
char basedir[1024];
int discfd[TARVIK_MAX_STREAMS];
char spysource[256];
int spyport;
int input_handler_type, output_handler_type;
int input_deferred_close, input_run_state;
int input_blocks_read, input_eof_reached, input_eof_code;
int input_streams_supported_by_handler = 1;

// The stream argument is ignored, so every stream shares the one queue.
int input_get_next_block(int)
{
    if (queued.empty())
        return end_result;
    current = std::move(queued.front());
    queued.pop_front();
    inptr = current.data();
    inend = current.data() + current.size();
    input_blocks_read++;
    return 1;
}

void sort_message(const char *text, int flag)
{
    logged.push_back({text, flag});
}

void byteswap(void *buffer, int count, int size)
{
    tarvik::byte_order::swap_bytes(buffer, count, size);
}

int discfileopen(int stream)
{
    // The stream number is 1-based; the file is opened read-only by its name in that stream's data
    // record.
    return open(const_cast<const char *>(sort_cntl->input[stream - 1].data_record.file_name), O_RDONLY);
}

// Loops because read may return fewer bytes than asked. The total falls short of length only at
// end of file, and any read error returns -1 even after partial data.
int discfileread(int fd, void *buffer, int length)
{
    int total = 0;
    while (total < length) {
        ssize_t n = read(fd, static_cast<char *>(buffer) + total, static_cast<size_t>(length - total));
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        total += static_cast<int>(n);
    }
    return total;
}

int discfileclose(int fd)
{
    return close(fd);
}

// Prints nothing; only counts calls and bytes for print_lines_calls and print_lines_bytes.
void print_lines(const void *, int nbytes)
{
    dump_calls++;
    dump_bytes += nbytes;
}

void wait_abit(int, int) {}

int atl_get_bailout_status(void)
{
    return 0;
}

} // extern "C"

namespace test_host {

void reset()
{
    std::memset(&control_block, 0, sizeof control_block);
    sort_cntl = &control_block;
    queued.clear();
    current.clear();
    inptr = inend = nullptr;
    goodevents = badevents = badblocks = 0;
    input_blocks_read = input_eof_reached = input_eof_code = 0;
    input_handler_type = 0;
    end_result = 0;
    logged.clear();
    dump_calls = dump_bytes = 0;
    // Closes any descriptor above 0 that a plug-in left in discfd and zeroes the table; 0 is
    // treated as unused.
    for (int &fd : discfd) {
        if (fd > 0)
            close(fd);
        fd = 0;
    }
}

sort_cntl_struct &control()
{
    return control_block;
}

void set_input_file(int stream, const std::string &path)
{
    std::snprintf(control_block.input[stream - 1].data_record.file_name,
                  sizeof control_block.input[stream - 1].data_record.file_name, "%s", path.c_str());
}

void set_basedir(const std::string &dir)
{
    std::snprintf(basedir, sizeof basedir, "%s", dir.c_str());
}

void queue_block(const std::vector<uint16_t> &words)
{
    queued.push_back(words);
}

void queue_read_block(const char *buffer, int offset, int nbytes)
{
    // An odd trailing byte is dropped: 7 bytes give 3 words, and 0 or 1 byte queues an empty
    // block.
    std::vector<uint16_t> words(static_cast<size_t>(nbytes / 2));
    if (!words.empty())
        std::memcpy(words.data(), buffer + offset, words.size() * 2);
    queued.push_back(std::move(words));
}

void set_end_result(int result)
{
    end_result = result;
}

size_t blocks_queued()
{
    return queued.size();
}

const std::vector<message> &messages()
{
    return logged;
}

int print_lines_calls()
{
    return dump_calls;
}

int print_lines_bytes()
{
    return dump_bytes;
}

} // namespace test_host
