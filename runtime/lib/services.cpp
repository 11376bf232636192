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
    if (flag == 1)
        tarvik::errors_logged++;
    else if (tarvik::quiet)
        return;
    std::fputs(flag == 1 ? "sorter: " : "", stderr);
    std::fputs(text, stderr);
    size_t n = std::strlen(text);
    if (n == 0 || text[n - 1] != '\n')
        std::fputc('\n', stderr);
}

namespace {
constexpr uint64_t random_seed = 0x9E3779B97F4A7C15ull;
uint64_t random_state = random_seed;
uint32_t next_random()
{
    // xorshift64*: fast, and the same sequence on every run, so sorts can be repeated.
    random_state ^= random_state >> 12;
    random_state ^= random_state << 25;
    random_state ^= random_state >> 27;
    return static_cast<uint32_t>((random_state * 0x2545F4914F6CDD1Dull) >> 32);
}
} // namespace
}

void tarvik::reset_random()
{
    random_state = random_seed;
}

extern "C" {

float TVK_random(void)
{
    return static_cast<float>(next_random() >> 8) * (1.0f / 16777216.0f);
}

int TVK_irandom(void)
{
    return static_cast<int>(next_random() >> 1);
}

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
