// Local data, messages, random numbers and flush hooks.
#include "services.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "tarvik-unix.h"

namespace {
sort_stats_struct stats_area;
}

extern "C" {
sort_stats_struct *stats = &stats_area;
int *blocks_input, *events_input, *blocks_output, *events_output;
char *localdata;
}

namespace tarvik {
namespace {

int errors_logged;
bool quiet;
std::vector<tvk_hook> hooks;

} // namespace

int error_messages()
{
    return errors_logged;
}

void set_quiet_messages(bool q)
{
    quiet = q;
}

void run_flush_hooks()
{
    for (tvk_hook h : hooks)
        h();
}

size_t localdata_size;

} // namespace tarvik

extern "C" {

int create_localdata_segment(unsigned n)
{
    // At least one byte is allocated, so a request of 0 still gives a zeroed, non-null segment
    // while localdata_size records 0. The old segment is freed only once the new one exists, so a
    // failed calloc leaves it in place.
    void *p = std::calloc(n ? n : 1, 1);
    if (!p)
        return -1;
    std::free(localdata);
    localdata = static_cast<char *>(p);
    tarvik::localdata_size = n;
    return 0;
}

// Plug-in threads log too: one message at a time.
void sort_message(const char *text, int flag)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    if (!text)
        return;
    // Flag 1 is an error: it is always counted and printed with the "sorter: " prefix. Any other
    // flag is dropped when quiet.
    if (flag == 1)
        tarvik::errors_logged++;
    else if (tarvik::quiet)
        return;
    std::fputs(flag == 1 ? "sorter: " : "", stderr);
    std::fputs(text, stderr);
    size_t n = std::strlen(text);
    // A newline is added when the text lacks one, empty text included.
    if (n == 0 || text[n - 1] != '\n')
        std::fputc('\n', stderr);
}

}

extern "C" {

int nbit(int x)
{
    return __builtin_popcount(static_cast<unsigned>(x));
}

void flush_hook_add(tvk_hook fn)
{
    if (fn)
        tarvik::hooks.push_back(fn);
}

}
