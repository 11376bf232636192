// Test fixture: loopback UDP sockets standing in for a data server, and a server thread that
// answers each request it receives through a script.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <thread>

struct loopback_socket {
    int fd = -1;
    loopback_socket()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~loopback_socket() { close(fd); }
    loopback_socket(const loopback_socket &) = delete;
    loopback_socket &operator=(const loopback_socket &) = delete;

    int port() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
        return ntohs(a.sin_port);
    }
    // The next datagram within wait_ms, with its sender; empty when none came.
    std::string receive(sockaddr_in &from, int wait_ms = 3000) const
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0)
            return {};
        char data[70000];
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(fd, data, sizeof data, 0, reinterpret_cast<sockaddr *>(&from), &len);
        return n > 0 ? std::string(data, static_cast<size_t>(n)) : std::string();
    }
    void send_to(const sockaddr_in &to, const std::string &data) const
    {
        sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    }
};

// A port on which nothing listens: bound once, then released.
inline int free_port()
{
    loopback_socket s;
    return s.port();
}

// Answers `requests` requests: for each, the script gets the request's number (from 1), its
// bytes and its sender, and sends what it likes.
struct scripted_server {
    loopback_socket socket;
    std::thread thread;
    using script = std::function<void(int, const std::string &, const sockaddr_in &)>;

    void start(int requests, script answer)
    {
        thread = std::thread([this, requests, answer] {
            for (int i = 1; i <= requests; i++) {
                sockaddr_in from{};
                std::string request = socket.receive(from);
                if (request.empty())
                    return;
                answer(i, request, from);
            }
        });
    }
    ~scripted_server()
    {
        if (thread.joinable())
            thread.join();
    }
};

// A block of n bytes numbered as the server numbers its blocks, the rest filled with fill.
inline std::string numbered_block(uint32_t number, size_t n, char fill = 'x')
{
    std::string b(n, fill);
    uint32_t wire = htonl(number);
    if (n >= 12)
        b.replace(8, 4, reinterpret_cast<const char *>(&wire), 4);
    return b;
}
