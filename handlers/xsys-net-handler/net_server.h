// A data server for trying out and testing the network source: it serves the blocks of a data
// file on the loopback interface, one block per request, numbered from 1 in bytes 8-11 (network
// byte order), and answers with an empty datagram once they are all served. It can play the
// blocks at a given rate, as an acquisition would take them, keeping at most `window` blocks
// that no request has fetched (older ones are lost, as an acquisition loses them); it can drop
// and delay answers. It ends by itself when no request has come for idle_ms.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

struct net_server_options {
    int port = 16000;          // 0: one the system picks
    int block_length = 32768;  // bytes of each block of the file
    double rate = 0;           // bytes per second the blocks arrive at; 0: all there at once
    int window = 64;           // blocks kept for the reader when a rate is set
    int repeat = 1;            // times the file is played
    int drop_every = 0;        // every n-th block's answer is never sent
    int delay_every = 0;       // every n-th block's answer waits delay_ms
    int delay_ms = 0;
    int idle_ms = 5000;        // ends after this long without a request (1 s once all is served)
};

struct net_server_result {
    unsigned long long served = 0;   // blocks sent
    unsigned long long dropped = 0;  // answers not sent on purpose
    unsigned long long overrun = 0;  // blocks lost because the reader fell behind
    unsigned long long ignored = 0;  // datagrams that were not requests
};

// Splits the file into blocks; false with a message on standard error when it cannot be read
// or holds no block.
bool load_blocks(const std::string &path, int block_length, std::vector<std::string> &blocks);

// Serves the blocks on 127.0.0.1 until idle; ready (if given) is called with the bound port
// before the first request is awaited. Returns false with a message when the port cannot be
// bound. stop ends the loop early.
bool serve_blocks(const std::vector<std::string> &blocks, const net_server_options &options,
                  net_server_result &result, const std::function<void(int)> &ready = {},
                  const std::atomic<bool> *stop = nullptr);
