// Fuzz target: arbitrary datagrams as the data server's answers, taken by the network reader over
// loopback and every block it hands on translated. A block is never longer than the reader
// asked, and nothing crashes or waits. Input: a selector byte (bits 0-2: block length 32 << n,
// bit 3: 32768), then datagrams, each a 16-bit little-endian length and its bytes.
#include <fcntl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "list_translator.h"
#include "net_spy.h"
#include "online_frame.h"
#include "plugin_trace.h"
#include "tarvikinput.h"
#include "test_host.h"
#include "udp_fixture.h"

extern const char variant[];
const char variant[] = "Fuzz";
int event_block_length = 32768;

namespace {

constexpr size_t max_datagram = 65507;

// The server socket and the reader connected to it, for the whole run.
struct reader_link {
    loopback_socket server;
    sockaddr_in reader{};
    reader_link()
    {
        int port = server.port();
        if (sortSpyOpen(1, "127.0.0.1", &port) != 0)
            std::abort();
        socklen_t len = sizeof reader;
        getsockname(sock, reinterpret_cast<sockaddr *>(&reader), &len);
        reader.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        fcntl(server.fd, F_SETFL, O_NONBLOCK);
    }
    void drain_requests() const
    {
        char request[256];
        while (recv(server.fd, request, sizeof request, 0) >= 0) {
        }
    }
};

void translate_block(const std::vector<char> &buffer, int n)
{
    test_host::queue_read_block(buffer.data(), 0, n);
    std::vector<uint16_t> out(64 + TARVIK_MAX_TRANSLATED_EVENT_WORDS + TARVIK_TERMINATOR_WORDS);
    while (list_translate(1, out.data(), out.data() + 64) > 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static reader_link net;
    fuzz_input in{data, size};
    unsigned selector = in.byte();
    event_block_length = selector & 8 ? TARVIK_MAX_BLOCK_LENGTH : 32 << (selector & 7);
    test_host::reset();
    reset_spy_counters();
    input_run_state = 0;
    std::vector<char> buffer(TARVIK_MAX_BLOCK_LENGTH);
    while (in.size > 0) {
        size_t length = in.word();
        std::string datagram = in.take(length < max_datagram ? length : max_datagram);
        net.server.send_to(net.reader, datagram);
        int offset = -1;
        int n = online_dev_read(1, buffer.data(), &offset, sortSpyRead, "Euroball");
        net.drain_requests();
        if (n < 0 || n > event_block_length || (n > 0 && offset != 0))
            std::abort();
        if (n > 0)
            translate_block(buffer, n);
    }
    return 0;
}
