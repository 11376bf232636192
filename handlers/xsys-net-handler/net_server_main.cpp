// tarvik-net-server: serves a data file's blocks to the network source on the loopback interface.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net_server.h"

namespace {

// Printed to stdout for --help, and to stderr after each usage error.
const char usage[] =
    "usage: tarvik-net-server [--port N] [--block-length BYTES] [--rate MB/S] [--window BLOCKS]\n"
    "                         [--repeat N] [--drop-every N] [--delay-every N --delay MS]\n"
    "                         [--idle-seconds S] FILE\n"
    "Serves FILE's blocks on 127.0.0.1, one per request, then an empty answer for the end; ends\n"
    "when no request has come for --idle-seconds (default 5; 1 once all blocks are served).\n";

// True only when strtod takes the whole text and the value lies in [low, high]; null, empty and
// '12x' all fail.
bool number(const char *text, double low, double high, double &value)
{
    char *end = nullptr;
    value = text ? std::strtod(text, &end) : 0;
    return text && end != text && *end == '\0' && value >= low && value <= high;
}

// One option and its value; false for an unknown option or a bad value.
bool take_option(const char *name, const char *text, net_server_options &o)
{
    double v = 0;
    // --block-length runs from 12, which leaves room for the block number at bytes 8-11, to 65507,
    // the largest UDP payload over IPv4.
    struct { const char *name; double low, high; } limits[] = {
        {"--port", 0, 65535}, {"--block-length", 12, 65507}, {"--rate", 0, 1e6}, {"--window", 1, 1e6},
        {"--repeat", 1, 1e6}, {"--drop-every", 0, 1e9}, {"--delay-every", 0, 1e9}, {"--delay", 0, 60000},
        {"--idle-seconds", 1, 3600}};
    for (const auto &l : limits) {
        if (std::strcmp(name, l.name) != 0)
            continue;
        if (!number(text, l.low, l.high, v))
            return false;
        // Integer options drop the fraction: --window 2.9 gives 2.
        int i = static_cast<int>(v);
        // --rate is given in MB/s and stored in bytes per second; --idle-seconds is stored in
        // milliseconds.
        if (!std::strcmp(name, "--port")) o.port = i;
        else if (!std::strcmp(name, "--block-length")) o.block_length = i;
        else if (!std::strcmp(name, "--rate")) o.rate = v * 1e6;
        else if (!std::strcmp(name, "--window")) o.window = i;
        else if (!std::strcmp(name, "--repeat")) o.repeat = i;
        else if (!std::strcmp(name, "--drop-every")) o.drop_every = i;
        else if (!std::strcmp(name, "--delay-every")) o.delay_every = i;
        else if (!std::strcmp(name, "--delay")) o.delay_ms = i;
        else o.idle_ms = i * 1000;
        return true;
    }
    // Unknown option names reach here and fail.
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    net_server_options options;
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        // Any argument starting with -- takes the next argument as its value; an argument with a
        // single leading dash is taken as the file.
        if (argv[i][0] == '-' && argv[i][1] == '-') {
            if (i + 1 >= argc || !take_option(argv[i], argv[i + 1], options)) {
                std::fprintf(stderr, "tarvik-net-server: bad option %s\n%s", argv[i], usage);
                return 2;
            }
            i++;
        } else if (!file) {
            file = argv[i];
        } else {
            // A second file is a usage error.
            std::fprintf(stderr, "%s", usage);
            return 2;
        }
    }
    std::vector<std::string> blocks;
    if (!file || !load_blocks(file, options.block_length, blocks))
        return file ? 1 : (std::fputs(usage, stderr), 2);
    net_server_result r;
    // The port line is flushed before serving starts, so it reaches a pipe at once.
    if (!serve_blocks(blocks, options, r, [](int port) { std::printf("tarvik-net-server: serving on 127.0.0.1 port %d\n", port); std::fflush(stdout); }))
        return 1;
    // Ignored datagrams are counted but not printed.
    std::printf("tarvik-net-server: %llu blocks served, %llu answers dropped, %llu blocks lost to a slow reader\n",
                r.served, r.dropped, r.overrun);
    return 0;
}
