#include "net_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "net_protocol.h"

namespace {

using clock_type = std::chrono::steady_clock;
// The idle limit once the end answer has gone out, used in place of options.idle_ms.
constexpr int end_idle_ms = 1000;
constexpr int stop_check_ms = 100;

struct server_state {
    const std::vector<std::string> &blocks;
    const net_server_options &options;
    net_server_result &result;
    int fd = -1;
    unsigned long long next = 0;  // 0-based number of the next block to serve
    // With 3 blocks and repeat 2, the numbers 1 to 6 are served, and number 4 is the file's first
    // block again.
    unsigned long long total = 0;
    clock_type::time_point start;
    bool started = false;
    bool ended = false;
};

int bind_loopback(int port)
{
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int bound_port(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
    return ntohs(a.sin_port);
}

// Only an exact copy of txpacket counts; because recvfrom uses MSG_TRUNC and reports the true
// length, a longer datagram fails the size test.
bool is_request(const unsigned char *data, ssize_t n)
{
    return n == spy_request_bytes && std::memcmp(data, txpacket, spy_request_bytes) == 0;
}

// Block (0-based) is produced block x block_length / rate seconds after start: with 32768-byte
// blocks at 1e6 bytes/s, block 10 comes at 0.328 s.
clock_type::time_point arrival(const server_state &s, unsigned long long block)
{
    double seconds = static_cast<double>(block) * s.options.block_length / s.options.rate;
    return s.start + std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
}

// With a rate, waits for the next block to arrive and passes over those the reader was too slow
// to fetch.
void follow_rate(server_state &s)
{
    if (s.options.rate <= 0)
        return;
    std::this_thread::sleep_until(arrival(s, s.next));
    double elapsed = std::chrono::duration<double>(clock_type::now() - s.start).count();
    // The blocks produced so far, the one at time 0 included: after 1.0 s at that rate, 30.5
    // truncates to 30, plus 1 gives 31.
    auto arrived = static_cast<unsigned long long>(elapsed * s.options.rate / s.options.block_length) + 1;
    if (arrived > s.total)
        arrived = s.total;
    auto window = static_cast<unsigned long long>(s.options.window > 0 ? s.options.window : 1);
    // Only the newest window blocks are kept, and older unfetched ones are overrun: with next 10,
    // arrived 80 and window 64, 6 blocks are lost and serving resumes at 16.
    if (arrived > s.next + window) {
        s.result.overrun += arrived - window - s.next;
        s.next = arrived - window;
    }
}

bool every(int n, unsigned long long number)
{
    return n > 0 && number % static_cast<unsigned long long>(n) == 0;
}

// Every request after the last block gets an empty datagram, and ended shortens the idle limit.
void answer(server_state &s, const sockaddr_in &to)
{
    auto *dest = reinterpret_cast<const sockaddr *>(&to);
    if (s.next >= s.total) {
        sendto(s.fd, "", 0, 0, dest, sizeof to);
        s.ended = true;
        return;
    }
    follow_rate(s);
    // The number is taken before the drop check, so a dropped answer leaves a gap that the reader
    // counts as lost.
    unsigned long long number = ++s.next;
    if (every(s.options.drop_every, number)) {
        s.result.dropped++;
        return;
    }
    if (every(s.options.delay_every, number))
        std::this_thread::sleep_for(std::chrono::milliseconds(s.options.delay_ms));
    // Repeats cycle through the file, and the copy keeps the loaded block unstamped.
    std::string block = s.blocks[(number - 1) % s.blocks.size()];
    // A piece shorter than 12 bytes, such as a short last piece of the file, goes out without a
    // number.
    if (block.size() >= static_cast<size_t>(spy_min_answer)) {
        uint32_t wire = htonl(static_cast<uint32_t>(number));
        std::memcpy(&block[spy_blockno_byte], &wire, sizeof wire);
    }
    if (sendto(s.fd, block.data(), block.size(), 0, dest, sizeof to) >= 0)
        s.result.served++;
}

// One datagram, if one comes within the wait; false when the wait ran out.
bool take_request(server_state &s, int wait_ms)
{
    pollfd p{s.fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0)
        return false;
    unsigned char data[spy_request_bytes + 1];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = recvfrom(s.fd, data, sizeof data, MSG_TRUNC, reinterpret_cast<sockaddr *>(&from), &len);
    // A failed recvfrom (n of -1) also counts as ignored, and returning true still resets the idle
    // timer.
    if (!is_request(data, n)) {
        s.result.ignored++;
        return true;
    }
    if (!s.started) {
        s.start = clock_type::now();
        s.started = true;
    }
    answer(s, from);
    return true;
}

void serve_until_idle(server_state &s, const std::atomic<bool> *stop)
{
    auto last = clock_type::now();
    for (;;) {
        if (stop && stop->load())
            return;
        int idle = s.ended ? end_idle_ms : s.options.idle_ms;
        auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - last).count();
        if (waited >= idle)
            return;
        // Waits the rest of the idle time, but at most stop_check_ms: with 5000 ms idle and 4950
        // ms waited, it waits 50 ms.
        int wait = static_cast<int>(idle - waited) < stop_check_ms ? static_cast<int>(idle - waited) : stop_check_ms;
        if (take_request(s, wait))
            last = clock_type::now();
    }
}

} // namespace

bool load_blocks(const std::string &path, int block_length, std::vector<std::string> &blocks)
{
    std::ifstream in(path, std::ios::binary);
    if (!in || block_length <= 0) {
        std::fprintf(stderr, "tarvik-net-server: cannot read %s\n", path.c_str());
        return false;
    }
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    blocks.clear();
    for (size_t at = 0; at < all.size(); at += static_cast<size_t>(block_length))
        blocks.push_back(all.substr(at, static_cast<size_t>(block_length)));
    if (blocks.empty())
        std::fprintf(stderr, "tarvik-net-server: %s holds no block\n", path.c_str());
    return !blocks.empty();
}

bool serve_blocks(const std::vector<std::string> &blocks, const net_server_options &options,
                  net_server_result &result, const std::function<void(int)> &ready,
                  const std::atomic<bool> *stop)
{
    server_state s{blocks, options, result, -1, 0, 0, clock_type::now(), false, false};
    s.fd = bind_loopback(options.port);
    if (s.fd < 0) {
        std::fprintf(stderr, "tarvik-net-server: cannot bind 127.0.0.1 port %d: %s\n", options.port,
                     std::strerror(errno));
        return false;
    }
    s.total = blocks.size() * static_cast<unsigned long long>(options.repeat > 0 ? options.repeat : 1);
    // Called after bind and before any wait, so a server on port 0 can be reached at once.
    if (ready)
        ready(bound_port(s.fd));
    serve_until_idle(s, stop);
    close(s.fd);
    return true;
}
