// Local data, messages, random numbers, flush hooks and the built-in output streams.
#include "services.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "block_reader.h"
#include "file_io.h"
#include "tarvik-unix.h"
#include "tarvikblocks.h"

namespace {
sort_stats_struct stats_area;
}

extern "C" {
sort_stats_struct *stats = &stats_area;
int *blocks_input, *events_input, *blocks_output, *events_output;
char *localdata;
int *outptr1, *outptr2, *outptr3, *outptr4;
int *outend1, *outend2, *outend3, *outend4;
long outhwm1, outhwm2, outhwm3, outhwm4;
}

namespace tarvik {
namespace {

int errors_logged;
bool quiet;
std::vector<tvk_hook> hooks;

constexpr int output_streams = 4;
constexpr int output_block_bytes = default_block_length;
constexpr size_t output_words = (output_block_bytes - block_header_bytes) / 4;  // 32-bit words

struct output_stream {
    std::string path;
    int fd = -1;
    long blocks = 0;
    std::vector<int> buffer = std::vector<int>(output_words);
};
output_stream outputs[output_streams];

int **const out_ptrs[output_streams] = {&outptr1, &outptr2, &outptr3, &outptr4};
int **const out_ends[output_streams] = {&outend1, &outend2, &outend3, &outend4};
long *const out_hwms[output_streams] = {&outhwm1, &outhwm2, &outhwm3, &outhwm4};

void reset_stream(int k)
{
    output_stream &s = outputs[k];
    *out_ptrs[k] = s.buffer.data();
    // One word stays free after outend for the terminator pair.
    *out_ends[k] = s.buffer.data() + s.buffer.size() - 1;
    *out_hwms[k] = reinterpret_cast<long>(*out_ends[k]);
}

// The words up to and including the terminator, found by walking the event lengths.
size_t used_words(const uint16_t *w, size_t n)
{
    size_t p = 0;
    while (p + 2 <= n && w[p] == EUROGAM_EVENT_MARKER) {
        if (w[p + 1] == EUROGAM_END_WORD)
            return p + 2;
        size_t len = w[p + 1] / 2u;
        if (len < 2 || p + len > n)
            break;
        p += len;
    }
    return p;
}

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

void set_output_path(int stream, const std::string &path)
{
    if (stream >= 1 && stream <= output_streams)
        outputs[stream - 1].path = path;
}

void output_streams_init()
{
    for (int k = 0; k < output_streams; k++)
        reset_stream(k);
}

bool output_write_block(int stream, const uint16_t *words, size_t nwords)
{
    if (stream < 1 || stream > output_streams)
        return false;
    output_stream &s = outputs[stream - 1];
    if (s.fd < 0) {
        if (s.path.empty())
            s.path = "output" + std::to_string(stream) + ".eg";
        s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (s.fd < 0) {
            sort_message(("cannot create output file " + s.path + ": " + std::strerror(errno) + "\n").c_str(), 1);
            return false;
        }
    }
    size_t bytes = std::min(nwords * 2, static_cast<size_t>(output_block_bytes - block_header_bytes));
    std::vector<unsigned char> block(output_block_bytes, 0);
    ts_block_header h{};
    std::memcpy(h.name, "EGEVENTD", 8);
    h.blockno = static_cast<int32_t>(++s.blocks);
    h.streamno = static_cast<int16_t>(stream);
    h.TSEndian = TS_ENDIAN_SAME;
    h.DataEndian = TS_ENDIAN_SAME;
    h.nbytes = static_cast<int32_t>(bytes);
    std::memcpy(block.data(), &h, sizeof h);
    std::memcpy(block.data() + sizeof h, words, bytes);
    if (!write_all(s.fd, block.data(), block.size())) {
        sort_message(("cannot write output file " + s.path + ": " + std::strerror(errno) + "\n").c_str(), 1);
        return false;
    }
    return true;
}

bool output_streams_close(std::string &error)
{
    bool ok = true;
    for (int k = 0; k < output_streams; k++) {
        output_stream &s = outputs[k];
        int *start = s.buffer.data();
        if (*out_ptrs[k] != start) {    // events the generated code finished but did not hand over
            uint16_t *end = reinterpret_cast<uint16_t *>(*out_ptrs[k]);
            end[0] = EUROGAM_EVENT_MARKER;
            end[1] = EUROGAM_END_WORD;
            put_block(end, k + 1);
        }
        if (s.fd >= 0 && ::close(s.fd) != 0) {
            error = "cannot close output file " + s.path;
            ok = false;
        }
        s.fd = -1;
    }
    return ok;
}

long output_blocks_written(int stream)
{
    return stream >= 1 && stream <= output_streams ? outputs[stream - 1].blocks : 0;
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

void put_block(void *, int stream)
{
    if (stream < 1 || stream > tarvik::output_streams)
        return;
    int k = stream - 1;
    tarvik::output_stream &s = tarvik::outputs[k];
    const uint16_t *w = reinterpret_cast<const uint16_t *>(s.buffer.data());
    size_t n = tarvik::used_words(w, s.buffer.size() * 2);
    if (n > 0)
        tarvik::output_write_block(stream, w, n);
    tarvik::reset_stream(k);
}

}
