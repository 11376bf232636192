#include "net_spy.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin_trace.h"

int sock = -1;
spy_counts spy_counters;

namespace {

constexpr int socket_buffer_bytes = 131072;       // the send buffer
// The receive buffer holds the answers of the requests in flight: blocks that have left the
// server wait there while the reader is busy, instead of being lost at the server.
constexpr int receive_buffer_bytes = 2 << 20;
constexpr int answer_wait_ms = 1000;
constexpr int max_port = 65535;
// Requests kept in flight: the server prepares and sends the next blocks while this one is
// translated. At most this many, and as many answers of 32 KB as the receive buffer the system
// grants holds (it may grant less than asked).
constexpr int most_requests_ahead = 16;
constexpr int answer_room = 65536;   // a 32 KB answer with the kernel's overhead, generously
int requests_ahead = 1;

sockaddr_in server_addr;
int in_flight = 0;   // requests sent that no answer has met yet

// The first word of the source text, separated by blanks, tabs or newlines.
std::string first_word(const char *source)
{
    std::string text = source ? source : "";
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return "";
    size_t end = text.find_first_of(" \t\r\n", start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool resolve(const std::string &host, in_addr &address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo *found = nullptr;
    int rc = host.empty() ? EAI_NONAME : getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0) {
        if (rc == EAI_NONAME || rc == EAI_AGAIN || rc == EAI_FAIL)
            std::printf("Spy open: Gethostbyname error, Host not found <%s>\n", host.c_str());
        else
            std::printf("Spy open: Gethostbyname error, Name server access error, host <%s>\n", host.c_str());
        return false;
    }
    address = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

void close_socket()
{
    if (sock >= 0)
        close(sock);
    sock = -1;
}

// Every failure after the socket exists closes it again.
int open_failure(const char *text)
{
    int err = errno;
    std::printf(text, err);
    errno = err;
    std::perror("");
    close_socket();
    return -1;
}

bool set_option(int level, int name, int value)
{
    return setsockopt(sock, level, name, &value, sizeof value) == 0;
}

// As many requests ahead as the granted receive buffer has room for answers.
int requests_that_fit()
{
    int granted = 0;
    socklen_t len = sizeof granted;
    if (getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0)
        return 1;
    int n = granted / answer_room;
    return n < 1 ? 1 : n > most_requests_ahead ? most_requests_ahead : n;
}

int configure_socket()
{
    if (!set_option(SOL_SOCKET, SO_RCVBUF, receive_buffer_bytes))
        return open_failure("Spy open: setsockopt SO_RCVBUF error, errno = %d\n");
    requests_ahead = requests_that_fit();
    if (!set_option(SOL_SOCKET, SO_SNDBUF, socket_buffer_bytes))
        return open_failure("Spy open: setsockopt SO_SNDBUF error, errno = %d\n");
    if (!set_option(SOL_SOCKET, SO_DONTROUTE, 1))
        return open_failure("Spy open: setsockopt SO_DONTROUTE error, errno = %d\n");
    if (!set_option(SOL_SOCKET, SO_REUSEADDR, 1))
        return open_failure("Spy open: setsockopt SO_REUSEADDR error, errno = %d\n");
    // The local port is one the system picks: bound to the server's own port, a reader on the
    // server's host would read its own requests as data when no server runs.
    sockaddr_in cli_addr{};
    cli_addr.sin_family = AF_INET;
    cli_addr.sin_addr.s_addr = htonl(INADDR_ANY);
    cli_addr.sin_port = 0;
    if (bind(sock, reinterpret_cast<sockaddr *>(&cli_addr), sizeof cli_addr) != 0)
        return open_failure("Spy open: bind error, errno = %d\n");
    if (connect(sock, reinterpret_cast<sockaddr *>(&server_addr), sizeof server_addr) != 0)
        return open_failure("Spy open: connect error, errno = %d\n");
    return 0;
}

// A refused port (an ICMP answer to an earlier request) means no server is listening yet.
bool no_server(int err)
{
    return err == ECONNREFUSED;
}

uint32_t answer_blockno(const unsigned char *answer)
{
    return static_cast<uint32_t>(answer[spy_blockno_byte]) << 24 |
           static_cast<uint32_t>(answer[spy_blockno_byte + 1]) << 16 |
           static_cast<uint32_t>(answer[spy_blockno_byte + 2]) << 8 | answer[spy_blockno_byte + 3];
}

int send_request()
{
    if (send(sock, txpacket, sizeof txpacket, 0) == static_cast<ssize_t>(sizeof txpacket))
        return 1;
    if (no_server(errno))
        return 0;
    std::printf("Spy read: sendto error on packet...\n");
    std::perror("");
    close_socket();
    return -1;
}

// Tops the requests in flight up; as send_request, 1 when they are all sent.
int send_requests()
{
    for (; in_flight < requests_ahead; in_flight++) {
        int sent = send_request();
        if (sent <= 0) {
            in_flight = 0;
            return sent;
        }
    }
    return 1;
}

// Waits up to a second for an answer; false when none came. Requests that met no answer by then
// are taken as lost (a late answer meets a later request).
bool answer_waiting()
{
    pollfd p{sock, POLLIN, 0};
    if (poll(&p, 1, answer_wait_ms) > 0)
        return true;
    in_flight = 0;
    return false;
}

} // namespace

int sortSpyOpen(int stream, const char *source, int *port)
{
    close_socket();  // an open that fails leaves no source behind
    int number = port && *port != 0 ? *port : default_spy_port;
    std::string host = first_word(source);
    if (number < 0 || number > max_port) {
        std::printf("Spy open: port %d out of range\n", number);
        return -1;
    }
    in_addr address{};
    if (!resolve(host, address))
        return -1;
    std::printf("sortSpyOpen: stream %d Host %.200s => %08x port %d\n", stream, host.c_str(),
                ntohl(address.s_addr), number);
    server_addr = sockaddr_in{};
    server_addr.sin_family = AF_INET;
    server_addr.sin_port = htons(static_cast<uint16_t>(number));
    server_addr.sin_addr = address;
    reset_spy_counters();
    in_flight = 0;
    sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        int err = errno;
        std::perror("");
        std::printf("Spy open: socket error, errno = %d\n", err);
        sock = -1;
        return -1;
    }
    return configure_socket();
}

void reset_spy_counters()
{
    spy_counters.skipped = 0;
    spy_counters.lost = 0;
    spy_counters.duplicates = 0;
    spy_counters.last_blockno = 0;
}

int check_spy_answer(const unsigned char *answer, long length, int maxsize)
{
    if (length == 0)
        return spy_source_ended;
    if (length > maxsize || length < spy_min_answer) {
        spy_counters.skipped++;
        if (trace_above(0))
            std::printf("Spy read: answer of %ld bytes skipped (buffer %d bytes)\n", length, maxsize);
        return 0;
    }
    uint32_t number = answer_blockno(answer);
    if (number == spy_counters.last_blockno) {
        spy_counters.duplicates++;
        return 0;
    }
    // A number below the last one is a server that started again: nothing is known lost.
    if (number > spy_counters.last_blockno)
        spy_counters.lost += number - spy_counters.last_blockno - 1;
    spy_counters.last_blockno = number;
    return static_cast<int>(length);
}

int sortSpyRead(int, char *buffer, int maxsize)
{
    if (sock < 0)
        return -1;
    int sent = send_requests();
    if (sent <= 0)
        return sent;
    // MSG_TRUNC gives the datagram's true length, so a cut answer is seen and skipped. With
    // requests in flight the answer is mostly there already: it is taken without a poll.
    size_t size = maxsize > 0 ? static_cast<size_t>(maxsize) : 0;
    ssize_t n = recv(sock, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!answer_waiting())
            return 0;
        n = recv(sock, buffer, size, MSG_TRUNC | MSG_DONTWAIT);
    }
    if (n >= 0 && in_flight > 0)
        in_flight--;
    if (n < 0) {
        in_flight = 0;
        if (no_server(errno) || errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (trace_above(1))
            std::printf("Spy read: received error, errno = %d\n", errno);
        return -1;
    }
    if (trace_above(2))
        std::printf("Spy read: buffer received %x len %d\n", trace_address(buffer), static_cast<int>(n));
    return check_spy_answer(reinterpret_cast<const unsigned char *>(buffer), static_cast<long>(n), maxsize);
}

int sortSpyClose(int)
{
    std::printf("Spy close ...\n");
    if (sock < 0)
        return 0;
    int rc = close(sock);
    sock = -1;
    return rc;
}
