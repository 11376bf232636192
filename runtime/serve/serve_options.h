// The options of `tarvik serve` and the gate routes that depend on them.
#pragma once

#include <cstddef>
#include <string>

#include "commands.h"

namespace httplib {
class Server;
}

namespace tarvik {

struct serve_options {
    std::string dir;
    std::string listen = "127.0.0.1";
    int port = 8642;                 // 0: any free port (printed at start)
    bool allow_gates = false;
    std::string token;               // needed for gate changes when not on loopback
    std::string www;                 // the page's files
    int interval_ms = 90;        // so that a busy sort gives at least ten updates a second
    size_t max_request_bytes = 64 * 1024;
    long long read_bytes = 32LL << 20;   // a view of more counts is read a stripe at a time
};

// 0 when the options are good, help_status for --help, else 2 with a message.
int parse_serve_options(const args &a, serve_options &o);
bool loopback_address(const std::string &addr);
void add_gate_routes(httplib::Server &svr, const serve_options &o);

} // namespace tarvik
