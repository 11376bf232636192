// The updates `tarvik serve` pushes: a thread reads the spectra ten times a second and keeps the
// last updates for the event streams, each of which sends those it has not sent yet.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "spectra_feed.h"

namespace tarvik::serve {

class event_hub {
public:
    explicit event_hub(spectra_feed &feed) : feed_(feed) {}
    ~event_hub() { stop(); }

    void start(int interval_ms);
    void stop();

    // Waits (at most `wait_ms`) for updates after `seq`. Returns the text to send (SSE
    // messages; a "reset" event when the stream has fallen behind the kept updates), empty when
    // none came, and moves `seq` on.
    std::string next(uint64_t &seq, int wait_ms);
    uint64_t latest();
    bool stopping();

private:
    void run(int interval_ms);

    spectra_feed &feed_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> kept_;
    uint64_t latest_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace tarvik::serve
